// The user, access and external-protocol tables.
#pragma once

#include "config/settings.h"

// Mode 0 (start-up) clears all three tables; mode 1 (before a re-read) clears the access and user
// tables and leaves the protocols alone. Returns 0 (the tables are part of the settings record, so
// there is nothing that can fail to be allocated).
int init_tables(int mode);

// Builds a user's mailbox name: the first name up to 8 characters, then as much of the last name
// as fills 8.
void build_mailbox_name(UserAccount& user);
