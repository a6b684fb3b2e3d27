/*
 * Both verdicts walk the table in order and let the first matching entry decide, so a later
 * duplicate has no effect. They are independent: an entry "D:" does not match the directory "D:\",
 * so a caller who needs both rules must ask for both.
 */
#include "commands/access_rules.h"

#include <cstring>

#include "config/text.h"

namespace {

bool is_drive_entry(const AccessEntry& e) { return std::strlen(e.path) == 2 && e.path[1] == ':'; }

int by_level(int level, int needed) { return level >= needed ? 1 : -1; }

// access_last is an index, so -1 means an empty table; the upper clamp keeps the loops inside the
// array.
int entry_count(const Settings& s) {
  const int count = s.access_last + 1;
  return count < 0 ? 0 : (count > max_accesses ? max_accesses : count);
}

}  // namespace

int drive_verdict(const Settings& s, char letter, int level) {
  const int count = entry_count(s);
  for (int i = 0; i < count; ++i) {
    const AccessEntry& e = s.accesses[static_cast<std::size_t>(i)];
    if (is_drive_entry(e) && upper_char(e.path[0]) == letter) return by_level(level, e.level);
  }
  return 1;
}

int directory_verdict(const Settings& s, const char* directory, int level) {
  if (equal_nocase(directory, s.start_dir)) return 1;
  const int count = entry_count(s);
  for (int i = 0; i < count; ++i) {
    const AccessEntry& e = s.accesses[static_cast<std::size_t>(i)];
    if (equal_nocase(e.path, directory)) return by_level(level, e.level);
  }
  if (s.default_access_level >= 0) return by_level(level, s.default_access_level);
  return 1;
}
