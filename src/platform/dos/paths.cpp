// DOS paths turned into host paths, never leaving their drive.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"

namespace platform::dos_detail {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool equal_nocase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && dos_upper(a) == dos_upper(b);
}

// stat follows links, so a link to a directory passes here; whether it stays within the drive is
// decided at the end of resolve.
bool is_directory(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds the entry that name stands for in a host directory: the exact name, else the entry whose
// DOS name it is, else the first entry (in byte order) equal to it without regard to case.
bool find_entry(const std::string& dir, const std::string& name, bool want_dos, Component& out) {
  std::string host = dir;
  if (host.back() != '/') host += '/';
  host += name;
  struct stat st;
  // The exact name costs one lstat and no reading of the directory. A link that leads nowhere also
  // counts as found; resolve turns it down later, when real_path comes back empty.
  if (lstat(host.c_str(), &st) == 0) {
    out.host = name;
    out.dos.clear();
    // Without want_dos the DOS name may stay empty, so a caller that passes false must not rely on
    // it.
    if (!want_dos) return true;
    if (dos_valid_short_name(name) && dos_upper(name) == name) {
      out.dos = name;  // an upper-case 8.3 name sorts first among its case variants: it is its own
      return true;
    }
    // Names are assigned over the directory as a whole, so the DOS name of any other entry can be
    // had only by reading all of it.
    std::vector<Component> names;
    if (read_names(dir, names)) {
      for (const Component& c : names) {
        if (c.host == name) {
          out.dos = c.dos;
          return true;
        }
      }
    }
    // Reached when the directory cannot be read or the entry vanished after the lstat.
    out.dos = dos_upper(name);
    return true;
  }
  if (errno != ENOENT) return false;
  std::vector<Component> names;
  if (!read_names(dir, names)) return false;
  std::string upper = dos_upper(name);
  for (const Component& c : names) {
    if (c.dos == upper) {
      out = c;
      return true;
    }
  }
  for (const Component& c : names) {
    if (equal_nocase(c.host, name)) {
      out = c;
      return true;
    }
  }
  return false;
}

bool fail(int error) {
  errno = error;
  return false;
}

}  // namespace

// A root of "/" already ends in a slash, hence the test. With no parts the result is the root
// itself.
std::string host_path_of(const std::string& root, const std::vector<Component>& parts) {
  std::string out = root;
  for (const Component& c : parts) {
    if (out.empty() || out.back() != '/') out += '/';
    out += c.host;
  }
  return out;
}

// The match must end at a component boundary: root /srv/c takes in /srv/c and /srv/c/A but not
// /srv/cd. "/" has its own case because the boundary test would look at the first letter of /usr
// and fail. Any other root must come without a trailing slash.
bool inside_root(const std::string& root, const std::string& real) {
  if (real.empty() || root.empty()) return false;
  if (root == "/") return real.front() == '/';
  if (real.compare(0, root.size(), root) != 0) return false;
  return real.size() == root.size() || real[root.size()] == '/';
}

// Returns an empty string when the path cannot be resolved, which inside_root refuses.
std::string real_path(const std::string& host) {
  char* resolved = realpath(host.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool read_names(const std::string& host_dir, std::vector<Component>& out) {
  out.clear();
  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> hosts;
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    hosts.emplace_back(e->d_name);
  }
  closedir(dir);
  // readdir gives no fixed order; sorting hands dos_assign_names the same list for the same files
  // every time. Its result is matched to hosts by index.
  std::sort(hosts.begin(), hosts.end());
  std::vector<std::string> dos = dos_assign_names(hosts);
  out.reserve(hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) out.push_back(Component{hosts[i], dos[i]});
  return true;
}

// Builds the path from the drive's current directory or root, one component at a time, and checks
// at the end where it really leads. Need::creatable lets only the last component be missing. The
// caller holds table_lock, and out is to be used only when true is returned.
bool resolve(const char* path, Need need, bool dos_names, Resolved& out) {
  out = Resolved();
  if (path == nullptr || path[0] == '\0') return fail(ENOENT);
  std::size_t length = strnlen(path, kMaxDosPath + 1);
  if (length > kMaxDosPath) return fail(ENAMETOOLONG);
  for (std::size_t i = 0; i < length; ++i) {
    // With a signed char, bytes from 0x80 up would be negative and be refused as control
    // characters.
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7F) return fail(ENOENT);
  }

  const char* rest = path;
  int drive = current_drive_slot();
  if (length >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return fail(ENOENT);
    drive = letter - 'A';
    rest = path + 2;
  }
  if (drive < 0 || drive > 25) return fail(ENOENT);
  const Drive& d = drive_slot(drive);
  if (!d.mapped) return fail(ENOENT);

  std::vector<Component> parts;
  // "C:\A" starts at the root of C, "C:A" at the current directory of C.
  if (is_separator(*rest)) {
    ++rest;
  } else {
    parts = d.cwd;
  }

  // Doubled and trailing separators give no name: "A//B\" becomes "A" and "B".
  std::vector<std::string> names;
  for (const char* p = rest; *p != '\0';) {
    const char* end = p;
    while (*end != '\0' && !is_separator(*end)) ++end;
    if (end != p) names.emplace_back(p, end);
    p = *end == '\0' ? end : end + 1;
  }

  std::string missing;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    bool last = k + 1 == names.size();
    if (name == ".") continue;
    // ".." is worked out on the list, not by the host: it stops at the drive's root, and after a
    // link it returns to the directory that holds the link.
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    if (name.size() > NAME_MAX) return fail(ENAMETOOLONG);
    if (name.find_first_of(":*?") != std::string::npos) return fail(ENOENT);
    std::string dir = host_path_of(d.root, parts);
    Component found;
    if (!find_entry(dir, name, dos_names, found)) {
      if (last && need == Need::creatable) {
        missing = name;
        break;
      }
      return fail(ENOENT);
    }
    // Without this, "FILE\.." would succeed, since ".." never looks at the host.
    if (!last && !is_directory(host_path_of(d.root, parts) + "/" + found.host)) return fail(ENOENT);
    parts.push_back(std::move(found));
  }

  out.drive = drive;
  // A file yet to be made has no real path, so its parent is checked in its place. The host name
  // keeps the caller's spelling.
  if (!missing.empty()) {
    out.parent_host = host_path_of(d.root, parts);
    if (!inside_root(d.root, real_path(out.parent_host))) return fail(ENOENT);
    out.host = out.parent_host;
    if (out.host.back() != '/') out.host += '/';
    out.host += missing;
    out.parts = std::move(parts);
    out.parts.push_back(Component{missing, dos_upper(missing)});
    out.exists = false;
    return true;
  }
  // With no parts nothing is taken off, and the root is its own parent.
  std::vector<Component> parent(parts.begin(), parts.end() - (parts.empty() ? 0 : 1));
  out.parent_host = host_path_of(d.root, parent);
  out.host = host_path_of(d.root, parts);
  // The walk cannot climb above the root, but a symbolic link may lead out. Both real paths must
  // lie inside, as a link could leave the drive and another come back.
  if (!inside_root(d.root, real_path(out.parent_host))) return fail(ENOENT);
  if (!inside_root(d.root, real_path(out.host))) return fail(ENOENT);
  out.parts = std::move(parts);
  out.exists = true;
  return true;
}

}  // namespace platform::dos_detail

namespace platform {

// On failure host_path is left as it was and errno tells why.
bool dos_host_path(const char* path, std::string& host_path) {
  std::lock_guard<std::mutex> guard(dos_detail::table_lock());
  dos_detail::Resolved r;
  if (!dos_detail::resolve(path, dos_detail::Need::existing, false, r)) return false;
  host_path = r.host;
  return true;
}

}  // namespace platform
