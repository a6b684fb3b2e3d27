// The S command: the operator's QXREMOTE.BAT run on the caller's line, with the serial driver
// stepped aside while it runs.
#pragma once

#include <string>
#include <vector>

void remote_shell();

// How the command reaches the world outside the host; replaceable in tests.
struct RemoteShellHooks {
  // Runs QXREMOTE.BAT of the current directory with its arguments, its standard input, output and
  // error on the caller's line through a pseudo-terminal; returns when it has ended.
  void (*run_batch)(const std::vector<std::string>& args);
  // The operator's own shell at the console (local sessions).
  void (*local_shell)();
};
extern RemoteShellHooks remote_shell_hooks;
