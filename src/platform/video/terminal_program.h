// Running a program that needs the real terminal (the operator's shell) while the host keeps its
// screen: the terminal is handed over (terminal_suspend), the program runs in a process group of
// its own that owns the terminal, so that Ctrl-C and Ctrl-Z reach it and not the host, and when it
// ends the terminal comes back to the host (terminal_resume).
#pragma once

namespace platform {

// The operator's command processor: $SHELL when it is set and not empty, else /bin/sh.
const char* command_processor_path();
// Runs the program (found through PATH when the name has no slash) with no arguments and waits
// for it to end. Returns its exit status, or -1 when it could not be started.
int run_in_real_terminal(const char* program);

// Tests put their own runner in its place (null: the real one again).
using ProgramRunner = int (*)(const char* program);
void set_program_runner(ProgramRunner runner);

}  // namespace platform
