/*
 * Empties the tables inside the global settings record and derives mailbox names.
 */
#include "config/tables.h"

#include "config/text.h"

namespace {

void clear_access(AccessEntry& a) {
  clear_buffer(sizeof a.path, a.path);
  a.level = -1;
}

void clear_user(UserAccount& u) {
  clear_buffer(sizeof u.first_name, u.first_name);
  clear_buffer(sizeof u.last_name, u.last_name);
  clear_buffer(sizeof u.password, u.password);
  clear_buffer(sizeof u.mailbox_name, u.mailbox_name);
  u.security_level = -1;
}

void clear_protocol(ExternalProtocol& p) {
  clear_buffer(sizeof p.display_name, p.display_name);
  clear_buffer(sizeof p.upload_batch, p.upload_batch);
  clear_buffer(sizeof p.download_batch, p.download_batch);
}

}  // namespace

int init_tables(int mode) {
  // Only the entries are cleared here; user_count, access_last and protocol_last keep their
  // values.
  for (auto& a : settings.accesses) clear_access(a);
  for (auto& u : settings.users) clear_user(u);
  if (mode == 0) {
    for (auto& p : settings.protocols) clear_protocol(p);
  }
  return 0;
}

void build_mailbox_name(UserAccount& user) {
  std::size_t n = copy_text(user.mailbox_name, sizeof user.mailbox_name, user.first_name);
  // n goes on from the end of the copied first name: ANNA and BERGSTROM give ANNABERG, while a
  // first name of 8 or more characters leaves no room for the last.
  for (const char* p = user.last_name; n < sizeof user.mailbox_name - 1 && *p != '\0'; ++p) {
    user.mailbox_name[n++] = *p;
  }
  user.mailbox_name[n] = '\0';
}
