// Identifying the caller at the start of a call.
#pragma once

#include <cstdint>

// A remote caller who has not logged on cannot hold the line: his call ends, logged as a refused
// logon, after this many empty answers at the first-name prompt (the welcome is shown again after
// each of the others), or when his logon is not finished this long after the call began.
constexpr int logon_empty_answers = 3;
constexpr int64_t logon_limit_ms = 3 * 60000;

// Asks for first name, last name and password (all three may come on one line). Returns the
// caller's index in users, -1 for no logon (time-out, lost carrier, no such user, wrong password,
// the limits above), or -2 for an empty first name at a local logon (the host then stops).
// Input cut short by the caller's going is never taken as an answer; a call whose logon line was
// written always gets its block closed here unless it logs on ("Off abnormally" when the caller
// went at the password prompt, "Fell asleep" when it timed out).
int logon();
