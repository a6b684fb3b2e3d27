// Runs the commands against a recorder instead of the caller's line: everything written goes into
// one transcript (line ends as the caller gets them, "\r\n", and the bell as "\a"); pauses and
// questions leave a marker ("[Enter]", "[Continue?]", "[purge]") and take scripted answers.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "commands/command_io.h"

namespace command_test {

struct Recorder {
  std::string out;
  std::deque<std::string> answers;     // lines for input_line (a missing answer times out)
  std::deque<int> continue_answers;    // results of ask_continue (missing: 0, go on)
  std::vector<std::string> log_lines;
};

// Installs the recorder in command_io; uninstall puts the session's own functions back.
void install(Recorder& recorder);
void uninstall();

}  // namespace command_test
