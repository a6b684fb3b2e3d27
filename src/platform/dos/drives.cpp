// The drive table: letters mapped to host directories, the current drive, and a current directory
// per drive as DOS keeps them.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos_detail {

namespace {
// Indexed by drive number, 0 for A:. Read and changed only under table_lock().
Drive drives[26];
int current_drive = 2;  // C:
}  // namespace

// The mutex is built on first use, so it is ready even during static initialization. It is not
// recursive: a function holding it must not call a public function that takes it again, such as
// dos_getdisk.
std::mutex& table_lock() {
  static std::mutex lock;
  return lock;
}

// No range check here; a drive number from outside must be checked for 0 to 25 first.
Drive& drive_slot(int drive) { return drives[drive]; }
int& current_drive_slot() { return current_drive; }

}  // namespace platform::dos_detail

namespace platform {

using namespace dos_detail;

namespace {

// Every format must take a "%c" and then a "%s", which is why messages without a directory still
// end in "%s" and pass "". Text that is too long is cut.
void set_error(char* error, std::size_t size, const char* format, char letter, const char* dir) {
  if (error != nullptr && size > 0) std::snprintf(error, size, format, letter, dir);
}

int drive_of_letter(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return -1;
  return letter - 'A';
}

// "C:\DIR\SUB" from a drive number and its components; false when it does not fit.
bool format_dos_path(int drive, const std::vector<Component>& parts, char* out, std::size_t size) {
  std::string text;
  text += static_cast<char>('A' + drive);
  text += ":\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '\\';
    text += parts[i].dos;
  }
  // The extra byte is the terminating zero: "C:\DIR" needs a buffer of 7. When it does not fit,
  // out is left untouched.
  if (out == nullptr || text.size() + 1 > size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}


// "C:\DIR\SUB" for a real host path inside the drive's root, each component under its DOS name.
// Caller holds table_lock().
bool format_real_path(int drive, const std::string& real, char* out, std::size_t size) {
  const Drive& d = drive_slot(drive);
  std::vector<Component> parts;
  std::string dir = d.root;
  // The first character after the root's slash: 9 for root "/srv/dos". When real is the root
  // itself, the loop does not run and the result is "C:\".
  std::size_t pos = d.root == "/" ? 1 : d.root.size() + 1;
  while (pos < real.size()) {
    std::size_t end = real.find('/', pos);
    if (end == std::string::npos) end = real.size();
    std::string name = real.substr(pos, end - pos);
    std::vector<Component> names;
    // Each level's whole directory is read, because an alias depends on the names beside it and
    // cannot be worked out from one name alone.
    if (!read_names(dir, names)) return false;
    Component found{name, ""};
    for (const Component& c : names) {
      if (c.host == name) found.dos = c.dos;
    }
    // The entry may have been renamed or removed since the path was resolved; then there is no DOS
    // name to show.
    if (found.dos.empty()) return false;
    parts.push_back(found);
    if (dir.back() != '/') dir += '/';
    dir += name;
    pos = end + 1;
  }
  return format_dos_path(drive, parts, out, size);
}

}  // namespace

bool dos_map_drive(char letter, const char* host_dir, char* error, std::size_t error_size) {
  int drive = drive_of_letter(letter);
  if (drive < 0) {
    set_error(error, error_size, "Invalid drive letter %c%s", letter, "");
    return false;
  }
  char shown = static_cast<char>('A' + drive);
  if (host_dir == nullptr || host_dir[0] == '\0') {
    set_error(error, error_size, "No directory given for drive %c:%s", shown, "");
    return false;
  }
  // The root is stored with its links resolved because inside_root compares it with real paths.
  std::string real = real_path(host_dir);
  struct stat st;
  if (real.empty() || stat(real.c_str(), &st) != 0) {
    set_error(error, error_size, "Directory for drive %c: not found: %s", shown, host_dir);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    set_error(error, error_size, "Drive %c: is not a directory: %s", shown, host_dir);
    return false;
  }
  // Everything is checked before the table is touched, so a failed call leaves an earlier mapping
  // of the letter as it was.
  std::lock_guard<std::mutex> guard(table_lock());
  Drive& d = drive_slot(drive);
  d.mapped = true;
  d.root = real;
  // The old components were relative to the previous root and mean nothing under the new one.
  d.cwd.clear();
  return true;
}

void dos_reset_drives() {
  std::lock_guard<std::mutex> guard(table_lock());
  for (int i = 0; i < 26; ++i) drive_slot(i) = Drive();
  current_drive_slot() = 2;
}

bool dos_drive_mapped(int drive) {
  if (drive < 0 || drive > 25) return false;
  std::lock_guard<std::mutex> guard(table_lock());
  return drive_slot(drive).mapped;
}

int dos_getdisk() {
  std::lock_guard<std::mutex> guard(table_lock());
  return current_drive_slot();
}

int dos_setdisk(int drive) {
  if (drive < 0 || drive > 25) return -1;
  std::lock_guard<std::mutex> guard(table_lock());
  if (!drive_slot(drive).mapped) return -1;
  current_drive_slot() = drive;
  return 0;
}

int dos_chdir(const char* path) {
  std::lock_guard<std::mutex> guard(table_lock());
  Resolved r;
  // DOS names are requested because the components are stored as the current directory, and
  // dos_getcwd later prints them without reading any directory.
  if (!resolve(path, Need::existing, true, r)) return -1;
  struct stat st;
  // resolve also accepts files, so the directory check is made here. stat follows links, so a link
  // to a directory passes.
  if (stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    errno = ENOENT;
    return -1;
  }
  // Only the path's own drive is affected: "D:\DATA" given while C: is current moves D:'s
  // directory and leaves C: current.
  drive_slot(r.drive).cwd = std::move(r.parts);
  return 0;
}

int dos_getcwd(int drive, char* out, std::size_t size) {
  std::lock_guard<std::mutex> guard(table_lock());
  if (drive == -1) drive = current_drive_slot();
  // Also covers the current drive, which starts as C: whether or not C: is mapped.
  if (drive < 0 || drive > 25 || !drive_slot(drive).mapped) return -1;
  return format_dos_path(drive, drive_slot(drive).cwd, out, size) ? 0 : -1;
}

bool dos_path_of_host_dir(const char* host_dir, char* out, std::size_t size) {
  if (host_dir == nullptr) return false;
  std::string real = real_path(host_dir);
  struct stat st;
  if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::lock_guard<std::mutex> guard(table_lock());
  // The current drive when it holds the directory, else the drive with the deepest root.
  int drive = -1;
  const Drive& current = drive_slot(current_drive_slot());
  if (current.mapped && inside_root(current.root, real)) {
    drive = current_drive_slot();
  } else {
    for (int i = 0; i < 26; ++i) {
      const Drive& d = drive_slot(i);
      // Roots may nest: with C: on "/srv" and D: on "/srv/dos", "/srv/dos/files" belongs to D:,
      // the longer root. Two drives with the same root give the lower letter. The drive < 0 test
      // must come first, as it keeps -1 from being used as an index.
      if (d.mapped && inside_root(d.root, real) &&
          (drive < 0 || d.root.size() > drive_slot(drive).root.size())) {
        drive = i;
      }
    }
  }
  return drive >= 0 && format_real_path(drive, real, out, size);
}

int dos_real_path(const char* path, char* out, std::size_t size) {
  std::lock_guard<std::mutex> guard(table_lock());
  Resolved r;
  // DOS names are not requested: those of the path as given are not used, since format_real_path
  // looks up the names along the real location.
  if (!resolve(path, Need::existing, false, r)) return -1;
  const std::string real = real_path(r.host);
  // format_real_path skips the root by its length alone, so it may only be given a path known to
  // lie inside the root.
  if (!inside_root(drive_slot(r.drive).root, real)) return -1;
  return format_real_path(r.drive, real, out, size) ? 0 : -1;
}

}  // namespace platform
