/*
 * Prints the clock or the list of account names to the caller, then waits for Enter unless the
 * session is in expert mode. The list is shown only when the caller's level reaches
 * settings.view_level; a refusal ends with the same pause.
 */
#include "commands/time_and_users.h"

#include "commands/command_io.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "log/activity_log.h"

namespace {

int caller_level() {
  if (session.user_index < 0 || session.user_index >= max_users) return 0;
  return settings.users[static_cast<std::size_t>(session.user_index)].security_level;
}

}  // namespace

void show_system_time() {
  char stamp[40];
  format_time_stamp(stamp, sizeof stamp);
  command_io.print("\r\n\r\n\tCurrent system time is : ");
  command_io.print(stamp);
  command_io.lines(1, 0);
  if (session.expert_mode == 0) command_io.press_enter(60000);
}

void show_user_list() {
  if (caller_level() < settings.view_level) {
    command_io.lines(3, 1);
    command_io.print("\tSorry! Insufficient security to view User list.");
    command_io.lines(2, 0);
  } else {
    command_io.lines(3, 0);
    command_io.print("\t\tCurrent User list : ");
    command_io.lines(2, 0);
    // Both bounds are tested, so a user_count above max_users cannot run past the table.
    for (int i = 0; i < settings.user_count && i < max_users; ++i) {
      const UserAccount& u = settings.users[static_cast<std::size_t>(i)];
      command_io.print("\t\t");
      command_io.print(u.first_name);
      command_io.print(" ");
      command_io.print(u.last_name);
      command_io.lines(1, 0);
    }
  }
  if (session.expert_mode == 0) command_io.press_enter(60000);
}
