/*
 * Resolves a path to its real location and then puts that to both the drive and the directory
 * rules, either of which can refuse. A path that cannot be resolved is not_found before any rule
 * is asked.
 */
#include "commands/path_access.h"

#include <cstring>

#include "commands/access_rules.h"
#include "config/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::size_t real_path_size = 300;  // room for any path the DOS layer reports

// Both verdicts are needed, because directory_verdict does not apply an entry for a whole drive.
bool open_to(const Settings& s, const char* dos_dir, int level) {
  return drive_verdict(s, upper_char(dos_dir[0]), level) == 1 && directory_verdict(s, dos_dir, level) == 1;
}

}  // namespace

PathVerdict judge_directory(const Settings& s, const char* dos_dir, int level) {
  char real[real_path_size];
  if (platform::dos_real_path(dos_dir, real, sizeof real) != 0) return PathVerdict::not_found;
  if (!platform::dos_dir_exists(real)) return PathVerdict::not_found;
  return open_to(s, dos_dir, level) && open_to(s, real, level) ? PathVerdict::open : PathVerdict::refused;
}

PathVerdict judge_file(const Settings& s, const char* dos_path, int level) {
  char real[real_path_size];
  if (platform::dos_real_path(dos_path, real, sizeof real) != 0) return PathVerdict::not_found;
  char* last = std::strrchr(real, '\\');
  if (last == nullptr) return PathVerdict::not_found;
  // "C:\NAME" lies in "C:\"; "C:\DIR\NAME" in "C:\DIR".
  if (last == real + 2) {
    // The root keeps its backslash: cut to "C:", it would not match a table entry written "C:\".
    last[1] = '\0';
  } else {
    *last = '\0';
  }
  return open_to(s, real, level) ? PathVerdict::open : PathVerdict::refused;
}
