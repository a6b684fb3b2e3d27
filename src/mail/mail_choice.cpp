/*
 * Gets a one-letter answer from the console, the caller or the text already typed at the menu
 * prompt, and turns it into a kind of mail; the level lookup lets the commands check who is
 * asking.
 */
#include "mail/mail_choice.h"

#include <cstring>

#include "commands/chained_argument.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "mail/mail_files.h"
#include "modem/session_io.h"

int read_mail_answer(char* answer) {
  char buffer[2] = {};
  int result = 0;
  if (session.local_logon != 0) {
    input_local_line(1, buffer, 1);
  } else {
    result = input_line(1, buffer, echo_plain, 60000);
  }
  *answer = result == 0 ? buffer[0] : '\0';
  return result;
}

int choose_mail(const char* const* menu, int menu_lines, char* choice) {
  *choice = '\0';
  // "R P" is 3 characters long and skips the menu, while "R" alone shows it.
  if (std::strlen(session.response) > 2) {
    take_chained_argument(session.response, choice, 2, 1);
    return 0;
  }
  for (int i = 0; i < menu_lines; ++i) print_text(menu[i]);
  const int result = read_mail_answer(choice);
  new_lines(1, 0);
  return result;
}

int mail_kind_of(char choice) {
  switch (choice) {
    case 'P': case 'p': return mail_personal;
    case 'U': case 'u': return mail_public;
    case 'C': case 'c': return mail_comment;
    default: return -1;
  }
}

int16_t caller_level() {
  const int user = session.user_index;
  // The index must lie within both the accounts in use and the array's size.
  if (user < 0 || user >= settings.user_count || user >= max_users) return -1;
  return settings.users[static_cast<std::size_t>(user)].security_level;
}
