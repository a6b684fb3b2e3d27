// Identifying the caller at the start of a call.
#pragma once

// Asks for first name, last name and password (all three may come on one line). Returns the
// caller's index in users, -1 for no logon (time-out, lost carrier, no such user, wrong password),
// or -2 for an empty first name at a local logon (the host then stops).
int logon();
