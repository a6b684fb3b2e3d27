/*
 * Defines the one settings record and gives a record its defaults.
 */
#include "config/settings.h"

#include <cstring>

Settings settings{};

void set_default_settings(Settings& s) {
  // Zeroing has to come first, as it would wipe defaults already set; fields not assigned below,
  // such as user_count, start at 0.
  std::memset(&s, 0, sizeof s);
  s.boot_level = level_nobody;
  s.overwrite_level = level_nobody;
  s.sysop_level = level_nobody;
  s.view_level = 0;
  s.upload_level = 0;
  s.chat_enabled = 1;
  s.shell_level = level_nobody;
  s.type_level = 0;
  s.event_hour = -1;
  s.event_minute = -1;
  s.chdir_level = level_nobody;
  s.default_access_level = level_unset;
  s.prime_transmitter = 1;
  s.access_last = -1;
  s.protocol_last = -1;
  s.device_kind = DeviceKind::com_default;
  s.lockout_failures = 5;
  s.lockout_minutes = 10;
}
