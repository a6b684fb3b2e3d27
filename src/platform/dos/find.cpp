// Directory search by DOS pattern and attributes, in the order of the DOS names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"

namespace platform {

using namespace dos_detail;

namespace {

// An entry carrying any of these bits is listed only when the search asked for that bit; the
// read-only and archive bits never leave an entry out.
constexpr std::uint8_t kNeedsMask = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

// Packs local time into the two DOS words: years since 1980, month and day in 7, 4 and 5 bits,
// then hours, minutes and two-second units in 5, 6 and 5 bits. 5 March 2024, 14:30:10 gives date
// 44, 3, 5 = 0x5865 and time 14, 30, 5 = 0x73C5.
void dos_stamp(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
    date = (1 << 5) | 1;  // 1 January 1980, the earliest DOS date
    time = 0;
    return;
  }
  // tm_year counts from 1900 and the DOS year has seven bits, so a time after 2107 becomes the
  // last one that fits: 31 December 2107, 23:59:58.
  if (tm.tm_year > 80 + 127) {
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// A name that does not fit with its terminator is refused before e is touched. Size stays 0 for
// whatever is not a regular file. Pipes, sockets and device nodes get the system bit, so an
// ordinary search passes them over.
bool make_entry(const std::string& dos_name, const struct stat& st, bool hidden, bool read_only,
                DosFindEntry& e) {
  if (dos_name.size() >= sizeof e.name) return false;
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.name, dos_name.c_str(), dos_name.size() + 1);
  if (S_ISDIR(st.st_mode)) {
    e.attrib = DOS_ATTR_DIRECTORY;
  } else if (S_ISREG(st.st_mode)) {
    e.attrib = DOS_ATTR_ARCHIVE;
    if (read_only) e.attrib |= DOS_ATTR_READONLY;
    // The DOS size has 32 bits. Without the limit a 5 GiB file would be listed as 1 GiB.
    e.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
  } else {
    e.attrib = DOS_ATTR_SYSTEM;
  }
  if (hidden) e.attrib |= DOS_ATTR_HIDDEN;
  dos_stamp(st.st_mtime, e.date, e.time);
  return true;
}

// The entry of a host directory's member, or false when it is to be left out (gone, or a link
// that leads out of the drive or nowhere).
bool entry_of(const std::string& root, const std::string& dir, const Component& c,
              DosFindEntry& e) {
  std::string host = dir;
  if (host.back() != '/') host += '/';
  host += c.host;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return false;
  // lstat shows the link itself, so its target is checked against the drive first. The stat that
  // follows replaces st, and the entry then shows the target's type, size and time.
  if (S_ISLNK(st.st_mode)) {
    if (!inside_root(root, real_path(host)) || stat(host.c_str(), &st) != 0) return false;
  }
  // Read-only: the host does not let us write it, or nobody may (which also holds when we run as
  // the superuser).
  bool read_only = S_ISREG(st.st_mode) &&
                   ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                    faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) != 0);
  return make_entry(c.dos, st, c.host[0] == '.', read_only, e);
}

// The member that a name without wildcards stands for, by the rules of path lookup.
const Component* lookup(const std::vector<Component>& names, const std::string& name) {
  // The passes go from strict to loose: with readme.txt and README.TXT side by side, each exact
  // spelling finds its own file. The result points into names and lasts only as long as that
  // vector is unchanged.
  for (const Component& c : names) {
    if (c.host == name) return &c;
  }
  std::string upper = dos_upper(name);
  for (const Component& c : names) {
    if (c.dos == upper) return &c;
  }
  for (const Component& c : names) {
    if (dos_upper(c.host) == upper) return &c;
  }
  return nullptr;
}

// The dot entries need their own rule because characters such as '!' and '#' sort below '.' in
// byte order.
bool dots_first_then_name(const DosFindEntry& a, const DosFindEntry& b) {
  bool a_dots = std::strcmp(a.name, ".") == 0 || std::strcmp(a.name, "..") == 0;
  bool b_dots = std::strcmp(b.name, ".") == 0 || std::strcmp(b.name, "..") == 0;
  if (a_dots != b_dots) return a_dots;
  return std::strcmp(a.name, b.name) < 0;
}

void show(DosFind* find, const DosFindEntry& e) {
  std::memcpy(find->name, e.name, sizeof find->name);
  find->attrib = e.attrib;
  find->size = e.size;
  find->date = e.date;
  find->time = e.time;
}

int not_found() {
  errno = ENOENT;
  return -1;
}

}  // namespace

// Collects every match at once into find->entries, so dos_findnext never goes back to the disk and
// files made or deleted meanwhile do not disturb the listing. The list is emptied before the
// pattern is checked, so after a failed search dos_findnext finds nothing either.
int dos_findfirst(const char* pattern, DosFind* find, int attrib) {
  if (find == nullptr) return not_found();
  find->entries.clear();
  find->next = 0;
  if (pattern == nullptr || strnlen(pattern, kMaxDosPath + 1) > kMaxDosPath) return not_found();

  std::string text(pattern);
  // The separator stays with the directory: "C:\*.EXE" splits into "C:\" and "*.EXE". "C:*.EXE"
  // gives "C:", which resolve takes as that drive's current directory.
  std::size_t cut = text.find_last_of("\\/");
  std::string dir_part;
  std::string name;
  if (cut != std::string::npos) {
    dir_part = text.substr(0, cut + 1);
    name = text.substr(cut + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    dir_part = text.substr(0, 2);
    name = text.substr(2);
  } else {
    dir_part = ".";
    name = text;
  }
  if (name.empty()) return not_found();

  // resolve takes no lock itself, and root below refers into the drive's slot, so the lock is held
  // until the search is done.
  std::lock_guard<std::mutex> guard(table_lock());
  Resolved r;
  if (!resolve(dir_part.c_str(), Need::existing, false, r)) return -1;
  struct stat dir_st;
  if (stat(r.host.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) return not_found();
  const std::string& root = drive_slot(r.drive).root;

  std::vector<Component> names;
  if (!read_names(r.host, names)) return not_found();
  bool wild = dos_has_wildcards(name);
  // These point into names, which must not change while they are in use.
  std::vector<const Component*> chosen;
  if (wild) {
    for (const Component& c : names) {
      if (dos_pattern_match(name, c.dos)) chosen.push_back(&c);
    }
  } else if (const Component* c = lookup(names, name)) {
    chosen.push_back(c);
  }

  std::vector<DosFindEntry>& out = find->entries;
  DosFindEntry e;
  for (const Component* c : chosen) {
    // What remains after masking are bits the entry has but the search did not ask for. A hidden
    // directory needs both the hidden and the directory bit in attrib; with only one of them it is
    // dropped.
    if (entry_of(root, r.host, *c, e) && (e.attrib & kNeedsMask & ~attrib) == 0) out.push_back(e);
  }
  // read_names leaves out the dot entries, so they are added here. The root of a drive has no
  // parts and gets none, as in DOS.
  if (!r.parts.empty() && (attrib & DOS_ATTR_DIRECTORY) != 0) {
    for (const char* dots : {".", ".."}) {
      if (wild ? !dos_pattern_match(name, dots) : name != dots) continue;
      struct stat st;
      std::string host = std::strcmp(dots, ".") == 0 ? r.host : r.parent_host;
      if (stat(host.c_str(), &st) == 0 && make_entry(dots, st, false, false, e)) {
        e.attrib = DOS_ATTR_DIRECTORY;
        out.push_back(e);
      }
    }
  }
  std::sort(out.begin(), out.end(), dots_first_then_name);
  if (out.empty()) return not_found();
  show(find, out[0]);
  find->next = 1;
  return 0;
}

// A call past the end leaves next where it is, so further calls fail the same way.
int dos_findnext(DosFind* find) {
  if (find == nullptr || find->next >= find->entries.size()) return not_found();
  show(find, find->entries[find->next++]);
  return 0;
}

}  // namespace platform
