// What the DOS services share between their files: the drive table and the turning of DOS paths
// into host paths. Not for use outside src/platform/dos/.
//
// Every drive keeps its root as a real path (links resolved) and its current directory as a list
// of components, each with its host name and the DOS name it is shown under. A DOS path is walked
// one component at a time from the drive's root or current directory: "." stays, ".." goes up but
// never above the root, and a name is looked up in the host directory (exact name first, then the
// DOS names of the directory's entries, then the host names without regard to case). The result is
// accepted only when its real location lies inside the drive's root.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform::dos_detail {

struct Component {
  std::string host;  // the name on the host file system
  std::string dos;   // the name DOS shows (8.3, upper case)
};

struct Drive {
  bool mapped = false;
  std::string root;              // real path of the host directory, without trailing "/"
  std::vector<Component> cwd;    // current directory below the root
};

// The drive table. Every public DOS function holds this lock while it uses the table.
std::mutex& table_lock();
Drive& drive_slot(int drive);  // 0..25
int& current_drive_slot();

// Longest DOS path accepted.
constexpr std::size_t kMaxDosPath = 260;

struct Resolved {
  int drive = -1;
  std::vector<Component> parts;  // from the root to the named entry (empty: the root itself)
  std::string host;              // host path of the named entry (root + "/" + host names)
  std::string parent_host;       // host path of the directory holding it
  bool exists = false;           // false: only the parent exists (creating allowed)
};

enum class Need {
  existing,     // the named entry must exist
  creatable,    // the named entry may be missing (its parent must exist)
};

// Turns a DOS path into a host path. When dos_names is set, every component gets its DOS name
// (costs a directory read for names that are not plain upper-case 8.3 names). Returns false with
// errno set (ENOENT for anything not found or outside the drive, ENAMETOOLONG, EINVAL) otherwise.
// Caller holds table_lock().
bool resolve(const char* path, Need need, bool dos_names, Resolved& out);

// Joins the root and the host names of components.
std::string host_path_of(const std::string& root, const std::vector<Component>& parts);
// True when real (a real path) is the root or lies below it.
bool inside_root(const std::string& root, const std::string& real);
// The real path of an existing host path; empty when it cannot be resolved.
std::string real_path(const std::string& host);

// Reads the entry names of a host directory (without "." and "..") with their DOS names.
bool read_names(const std::string& host_dir, std::vector<Component>& out);

}  // namespace platform::dos_detail
