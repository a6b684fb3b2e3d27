/*
 * Dialogue steps around a file transfer, driven by the global session and settings: input helpers
 * return -1 on failure, and pauses are skipped in expert mode.
 */
#include "transfer/transfer_steps.h"

#include <cstring>

#include "commands/chained_argument.h"
#include "commands/file_names.h"
#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "log/activity_log.h"
#include "modem/session_io.h"
#include "modem/timers.h"

int caller_security_level() {
  // Answering 0 here also keeps a bad index out of the users array.
  if (session.user_index < 0 || session.user_index >= max_users) return 0;
  return settings.users[static_cast<std::size_t>(session.user_index)].security_level;
}

void refuse(const char* text, int extra_lines) {
  new_lines(1, 1);
  print_text(text);
  new_lines(extra_lines, 0);
  if (session.expert_mode == 0) press_enter(60000);
}

void closing_steps() {
  new_lines(1, 0);
  if (session.expert_mode == 0) press_enter(60000);
  purge_input(session.port);
}

int get_file_name(const char* prompt, char* name) {
  // A bare "D" has length 1 and prompts; "D FILE.ZIP" has length 10 and supplies the name.
  if (std::strlen(session.response) > 2) {
    take_chained_argument(session.response, name, 2, file_name_size - 1);
  } else {
    new_lines(2, 0);
    print_text(prompt);
    const int got = input_line(file_name_size - 1, name, echo_plain, 60000);
    new_lines(1, 0);
    if (got < 0) return -1;
  }
  return check_file_name(name) == 0 ? 0 : -1;
}

void log_transfer(const char* text) {
  if (settings.log_mode != 0) write_log_line(text);
}

int ask_one_char() {
  char answer[2] = {};
  if (input_line(1, answer, echo_plain, 60000) < 0) return -1;
  // Unsigned, so that byte 0xFF gives 255 and not the -1 of a failed input.
  return static_cast<unsigned char>(answer[0]);
}
