#include "host/logon.h"

#include <cstdio>

#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "log/activity_log.h"
#include "modem/caller_line.h"
#include "modem/idle_watch.h"
#include "modem/session_io.h"
#include "modem/timers.h"
#include "platform/clock/stop_signal.h"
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

// The caller's input ended because he is gone (or the host is stopping), not by his answer.
bool cut_short() {
  return platform::stop_signalled() || (session.local_logon == 0 && caller_is_gone());
}

// A remote caller who did not finish his logon within the limits: counted as a refused logon, and
// his call logged as a block of its own, with the names typed so far ("(NO NAME)" for those not
// typed; no user's name can hold a parenthesis), why, and no logoff line. The call then ends as
// any refused logon does.
int refuse_unfinished(char* first, char* last, bool logged_on, const char* why) {
  platform::line_logon_failed();
  if (settings.log_mode != 0) {
    if (!logged_on) {
      char no_first[] = "(NO";
      char no_last[] = "NAME)";
      char no_name[] = "(NO NAME)";
      if (first[0] == '\0') {
        log_logon(no_first, no_last);
      } else {
        log_logon(first, last[0] != '\0' ? last : no_name);
      }
    }
    std::snprintf(session.msg_lines[0], msg_line_size, "\t%s\n", why);
    write_log_line(session.msg_lines[0]);
    log_logoff(logoff_no_line);
  }
  return -1;
}

}  // namespace

int logon() {
  char line[line_chars + 1] = {};
  char first[16] = {};
  char last[31] = {};
  char password[10] = {};
  const bool remote = session.local_logon == 0;
  // A remote caller has logon_limit_ms from the start of his call to finish his logon, however he
  // types; nobody holds the line without an account.
  const PromptLimit limit(remote ? session.call_started_ms + logon_limit_ms : 0);
  const char* late = "Logon not finished in time!";
  purge_caller_input();

  int position = 0;
  int empty_answers = 0;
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
    if (result == -1) {
      if (remote && !cut_short() && PromptLimit::passed()) return refuse_unfinished(first, last, false, late);
      return -1;
    }
    if (remote && ++empty_answers >= logon_empty_answers) {
      return refuse_unfinished(first, last, false, "No name given!");
    }
    display_text_file(welcome_file, 0);
  }

  if (position == 0) {
    clear_buffer(sizeof line, line);
    print_text("    Enter Last Name  : ");
    if (input_line(line_chars, line, echo_name_then_masked, prompt_ms) == -1) {
      if (remote && !cut_short() && PromptLimit::passed()) return refuse_unfinished(first, last, false, late);
      return -1;
    }
  }
  position = next_word(last, sizeof last, line, position);

  if (settings.log_mode != 0) log_logon(first, last);

  const int index = find_user(first, last);
  if (index < 0) {
    // Counted before any text goes out: a caller who hangs up on the refusal is counted too.
    platform::line_logon_failed();
    new_lines(2, 0);
    print_text("\tSorry - you are not registered here!");
    new_lines(2, 0);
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
  if (result == -1) {
    // The logon line is written: the call's block gets its end here.
    if (remote && !cut_short() && PromptLimit::passed()) return refuse_unfinished(first, last, true, late);
    new_lines(1, 0);
    if (settings.log_mode != 0) log_logoff(cut_short() ? logoff_abnormal : logoff_asleep);
    return -1;
  }
  new_lines(1, 0);

  if (equal_nocase(password, settings.users[static_cast<std::size_t>(index)].password)) return index;

  platform::line_logon_failed();
  print_text("\r\n\r\n\t\tInvalid Logon!!\r\n\r\n");
  if (settings.log_mode != 0) {
    std::snprintf(session.msg_lines[0], msg_line_size, "\tPassword failure!\n");
    write_log_line(session.msg_lines[0]);
    log_logoff(logoff_no_line);
  }
  return -1;
}
