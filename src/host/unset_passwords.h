// The installed example's accounts carry no usable password: each has the placeholder below, which
// the operator is to replace before the host is put in service. Start-up and --check refuse a
// configuration that still holds it.
#pragma once

// The password the installed example gives every account (compared without regard to case).
constexpr const char* unset_password = "CHANGEME";

// False when an account's password is still the placeholder: each such account is named on the
// console ("Set a password for user account #1 (Sam Sysop): it is still CHANGEME") and the start-up
// failure is noted. True when every password has been set.
bool passwords_set();
