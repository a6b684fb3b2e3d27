/*
 * Start-up and reset build the table through one function; its initialisers are positional and
 * must follow the member order of CommandIo.
 */
#include "commands/command_io.h"

#include "commands/prompts.h"
#include "console/local_input.h"
#include "log/activity_log.h"
#include "modem/session_io.h"

namespace {

CommandIo defaults() {
  return CommandIo{print_text,  new_lines,    input_line,         operator_line_input, input_local_line,
                   press_enter, ask_continue, purge_caller_input, write_log_line};
}

}  // namespace

CommandIo command_io = defaults();

void reset_command_io() { command_io = defaults(); }
