/*
 * Goes through all the accounts before noting a single failure, so one run names every account the
 * operator has to change.
 */
#include "host/unset_passwords.h"

#include "config/settings.h"
#include "config/text.h"
#include "config/session_state.h"
#include "platform/video/conio.h"

bool passwords_set() {
  bool all_set = true;
  for (int i = 0; i < settings.user_count && i < max_users; ++i) {
    const UserAccount& u = settings.users[static_cast<std::size_t>(i)];
    if (!equal_nocase(u.password, unset_password)) continue;
    // Accounts are numbered from 1 for the operator: users[0] is shown as #1.
    platform::con_printf("Set a password for user account #%d (%s %s): it is still %s\n", i + 1, u.first_name,
                         u.last_name, unset_password);
    all_set = false;
  }
  if (!all_set) note_fatal("Passwords not set: replace every CHANGEME in PELICOVE.CFG\n");
  return all_set;
}
