#include "commands/time_and_users.h"

#include "commands/prompts.h"
#include "config/settings.h"
#include "host/session_state.h"
#include "log/activity_log.h"
#include "modem/session_io.h"

void show_system_time() {
  char stamp[40];
  format_time_stamp(stamp, sizeof stamp);
  print_text("\r\n\r\n\tCurrent system time is : ");
  print_text(stamp);
  new_lines(1, 0);
  if (session.expert_mode == 0) press_enter(60000);
}

void show_user_list() {
  const int level = settings.users[static_cast<std::size_t>(session.user_index)].security_level;
  if (level < settings.view_level) {
    new_lines(3, 1);
    print_text("\tSorry! Insufficient security to view User list.");
    new_lines(2, 0);
  } else {
    new_lines(3, 0);
    print_text("\t\tCurrent User list : ");
    new_lines(2, 0);
    for (int i = 0; i < settings.user_count; ++i) {
      const UserAccount& u = settings.users[static_cast<std::size_t>(i)];
      print_text("\t\t");
      print_text(u.first_name);
      print_text(" ");
      print_text(u.last_name);
      new_lines(1, 0);
    }
  }
  if (session.expert_mode == 0) press_enter(60000);
}
