// The caller-facing input and output that the directory, type and shell commands use, gathered in
// one table so that the commands can be run against a recorder in tests. The defaults are the
// session's own functions (print_text, new_lines, input_line, press_enter, ...).
#pragma once

#include <cstdint>

struct CommandIo {
  void (*print)(const char* text);
  void (*lines)(int count, int bell);
  int (*input)(int size, char* buffer, int echo, int32_t timeout_ms);
  // Lines typed at the console in a local session: the operator's line input, and the plain one.
  void (*operator_input)(int size, char* buffer);
  void (*local_line)(int size, char* buffer, int echo);
  void (*press_enter)(int32_t timeout_ms);
  int (*ask_continue)();
  void (*purge)();                              // discard what the caller typed ahead
  void (*log_line)(const char* text);           // one line of the activity log
};

// The table in use; tests replace entries and put the defaults back with reset_command_io.
extern CommandIo command_io;
void reset_command_io();
