// The command processor: a command line that names a .BAT file runs it as a POSIX shell script
// (/bin/sh), the operator having written it for Linux. The script and its arguments reach /bin/sh as
// separate argv entries through fork and execve; no text is ever parsed by a shell on the way, so an
// argument such as "a;rm *" or "$(x)" is one harmless word. An argument that names an existing file
// or directory by its DOS name is handed over as its host name ("FILE.ZIP" becomes "file.zip" when
// that is the file), so the script's programs find it. "CTTY CON" has nothing to do on Linux.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct BatchRun {
  const char* work_dir = nullptr;  // DOS path of the directory to run in; null: the current one
  int in_fd = 0;                   // the script's standard input, output and error
  int out_fd = 1;
  int err_fd = 2;
  bool controlling_tty = false;    // in_fd is a terminal to become the script's controlling terminal
};

// Starts the batch file named by a DOS path (it must exist, be a regular file and end in ".BAT").
// Returns the child's process id, or -1 with errno set.
pid_t dos_start_batch(const char* bat_path, const std::vector<std::string>& args, const BatchRun& run);
// Waits for a started batch file: its exit status (0 to 255), 128 + the signal that ended it, or -1.
int dos_wait_batch(pid_t pid);
// True when a started batch file has ended (status as dos_wait_batch gives it); never waits.
bool dos_batch_finished(pid_t pid, int* status);
// dos_start_batch and dos_wait_batch in one.
int dos_run_batch(const char* bat_path, const std::vector<std::string>& args, const BatchRun& run);

// Runs a DOS command line. Words are split at blanks and tabs; a CR or LF ends the line. "CTTY ..."
// does nothing and gives 0. A line whose first word names a .BAT file ("QXREMOTE" stands for
// "QXREMOTE.BAT") runs it with the other words as its arguments and gives its exit status. The batch
// file is looked for from the current directory, as COMMAND.COM does. Anything else gives -1 (errno ENOENT when the batch file
// is not found, ENOEXEC for a command that is not a batch file).
int dos_command(const char* line, const BatchRun& run);

}  // namespace platform
