#include "host/logon.h"

#include <cstdio>

#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "log/activity_log.h"
#include "modem/session_io.h"
#include "modem/timers.h"
#include "platform/uart/attach.h"

namespace {

constexpr int line_chars = 60;
constexpr int32_t prompt_ms = 60000;

// Finds the last user whose names match without regard to case; -1 when none does.
int find_user(const char* first, const char* last) {
  int found = -1;
  for (int i = 0; i < settings.user_count; ++i) {
    const UserAccount& u = settings.users[static_cast<std::size_t>(i)];
    if (equal_nocase(u.first_name, first) && equal_nocase(u.last_name, last)) found = i;
  }
  return found;
}

}  // namespace

int logon() {
  char line[line_chars + 1] = {};
  char first[16] = {};
  char last[31] = {};
  char password[10] = {};
  purge_caller_input();

  int position = 0;
  for (;;) {
    new_lines(1, 0);
    print_text("    Enter First Name : ");
    // A one-line logon ("Ada Lovelace ada") carries the password: it shows as asterisks.
    const int result = input_line(line_chars, line, echo_names_then_masked, prompt_ms);
    if (line[0] != '\0' && result == 0) {
      position = next_word(first, sizeof first, line, 0);
      break;
    }
    if (line[0] == '\0' && session.local_logon == 1) return -2;
    if (result == -1) return -1;
    display_text_file(welcome_file, 0);
  }

  if (position == 0) {
    clear_buffer(sizeof line, line);
    print_text("    Enter Last Name  : ");
    if (input_line(line_chars, line, echo_name_then_masked, prompt_ms) == -1) return -1;
  }
  position = next_word(last, sizeof last, line, position);

  if (settings.log_mode != 0) log_logon(first, last);

  const int index = find_user(first, last);
  if (index < 0) {
    new_lines(2, 0);
    print_text("\tSorry - you are not registered here!");
    new_lines(2, 0);
    platform::line_logon_failed();
    if (settings.log_mode != 0) {
      write_log_line("\tNo such user account!\n");
      log_logoff(logoff_no_line);
    }
    return -1;
  }

  int result = 0;
  if (position != 0) {
    next_word(password, sizeof password, line, position);
  } else {
    print_text("    Enter Password : ");
    result = input_line(9, password, echo_masked, prompt_ms);
  }
  new_lines(1, 0);
  if (result == -1) return -1;

  if (equal_nocase(password, settings.users[static_cast<std::size_t>(index)].password)) return index;

  print_text("\r\n\r\n\t\tInvalid Logon!!\r\n\r\n");
  platform::line_logon_failed();
  if (settings.log_mode != 0) {
    std::snprintf(session.msg_lines[0], msg_line_size, "\tPassword failure!\n");
    write_log_line(session.msg_lines[0]);
    log_logoff(logoff_no_line);
  }
  return -1;
}
