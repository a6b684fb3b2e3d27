// Opening, committing, removing and renaming files named by DOS paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/text_stream.h"

namespace platform {

using namespace dos_detail;

namespace {

struct OpenMode {
  char kind = 0;       // 'r', 'w' or 'a'
  bool update = false; // "+"
  bool text = true;
  bool exclusive = false; // "x"
};

bool parse_mode(const char* mode, OpenMode& out) {
  if (mode == nullptr) return false;
  if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') return false;
  out.kind = mode[0];
  for (const char* p = mode + 1; *p != '\0'; ++p) {
    switch (*p) {
      case '+': out.update = true; break;
      case 'b': out.text = false; break;
      case 't': out.text = true; break;
      case 'x': out.exclusive = true; break;
      default: return false;
    }
  }
  return true;
}

int fail(int error) {
  errno = error;
  return -1;
}

// When a file ends with Ctrl-Z, drops it: text appended after it would be hidden from readers.
void drop_trailing_ctrl_z(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return;
  char last = 0;
  if (pread(fd, &last, 1, st.st_size - 1) == 1 && last == 0x1A) {
    if (ftruncate(fd, st.st_size - 1) != 0) return;
  }
}

// Opens the descriptor of a regular file for dos_fopen. -1 with errno set.
int open_regular(const Resolved& r, const OpenMode& m) {
  int access = m.update ? O_RDWR : (m.kind == 'r' ? O_RDONLY : O_WRONLY);
  if (m.kind == 'a' && m.text) access = O_RDWR;  // to look for a Ctrl-Z at the end
  int flags = access | O_CLOEXEC | O_NOFOLLOW;
  if (m.kind == 'a') flags |= O_APPEND;
  bool writes = m.kind != 'r' || m.update;

  if (!r.exists) {
    if (m.kind == 'r') return fail(ENOENT);
    // A new file: O_EXCL, so that a link or file put there meanwhile is neither followed nor
    // replaced.
    return open(r.host.c_str(), flags | O_CREAT | O_EXCL, 0666);
  }
  if (m.exclusive) return fail(EEXIST);

  struct stat lst;
  if (lstat(r.host.c_str(), &lst) != 0) return -1;
  std::string target = r.host;
  if (S_ISLNK(lst.st_mode)) {
    if (writes) return fail(ELOOP);
    target = real_path(r.host);  // inside the drive: resolve() checked it
    if (target.empty()) return fail(ENOENT);
  }
  struct stat st;
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(ENOENT);
  // O_NONBLOCK: should the name have become a fifo since, opening it must not wait for a writer.
  int fd = open(target.c_str(), flags | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail(ENOENT);
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 ||
      (m.kind == 'w' && ftruncate(fd, 0) != 0)) {
    int saved = errno;
    close(fd);
    return fail(saved);
  }
  return fd;
}

}  // namespace

std::FILE* dos_fopen(const char* path, const char* mode) {
  OpenMode m;
  if (!parse_mode(mode, m) || (m.exclusive && m.kind != 'w')) {
    errno = EINVAL;
    return nullptr;
  }
  int fd;
  {
    std::lock_guard<std::mutex> guard(table_lock());
    Resolved r;
    Need need = m.kind == 'r' ? Need::existing : Need::creatable;
    if (!resolve(path, need, false, r)) return nullptr;
    if (r.parts.empty()) {  // the drive's root
      errno = ENOENT;
      return nullptr;
    }
    fd = open_regular(r, m);
  }
  if (fd < 0) return nullptr;
  if (m.kind == 'a' && m.text) drop_trailing_ctrl_z(fd);
  char stream_mode[3] = {m.kind, m.update ? '+' : '\0', '\0'};
  return open_stream(fd, stream_mode, m.text);
}

int dos_fileno(std::FILE* file) {
  if (file == nullptr) return -1;
  int fd = stream_fd(file);
  return fd >= 0 ? fd : fileno(file);
}

int dos_commit(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return -1;
  int fd = dos_fileno(file);
  if (fd < 0) return -1;
  return fsync(fd) == 0 ? 0 : -1;
}

long long dos_file_size(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return -1;
  int fd = dos_fileno(file);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

namespace {

bool stat_path(const char* path, struct stat& st) {
  std::lock_guard<std::mutex> guard(table_lock());
  Resolved r;
  return resolve(path, Need::existing, false, r) && stat(r.host.c_str(), &st) == 0;
}

}  // namespace

long long dos_path_size(const char* path) {
  struct stat st;
  if (!stat_path(path, st) || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

bool dos_file_exists(const char* path) {
  struct stat st;
  return stat_path(path, st) && S_ISREG(st.st_mode);
}

bool dos_dir_exists(const char* path) {
  struct stat st;
  return stat_path(path, st) && S_ISDIR(st.st_mode);
}

int dos_remove(const char* path) {
  std::lock_guard<std::mutex> guard(table_lock());
  Resolved r;
  if (!resolve(path, Need::existing, false, r)) return -1;
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return fail(EACCES);
  return unlink(r.host.c_str()) == 0 ? 0 : -1;
}

namespace {

int rename_within_drive(const char* from, const char* to) {
  std::lock_guard<std::mutex> guard(table_lock());
  Resolved a;
  Resolved b;
  if (!resolve(from, Need::existing, false, a)) return -1;
  if (!resolve(to, Need::creatable, false, b)) return -1;
  if (a.drive != b.drive) return fail(EXDEV);
  if (a.parts.empty() || b.parts.empty()) return fail(EACCES);  // a drive's root
  if (b.exists && a.host == b.host) return 0;
  if (b.exists) {
    struct stat st;
    if (lstat(b.host.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return fail(EACCES);
    return ::rename(a.host.c_str(), b.host.c_str()) == 0 ? 0 : -1;
  }
  // The name did not exist a moment ago: never replace what may have appeared since.
  return renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                            : -1;
}

}  // namespace

int dos_rename(const char* from, const char* to) { return rename_within_drive(from, to); }

int dos_replace(const char* from, const char* to) { return rename_within_drive(from, to); }

int dos_rename_new(const char* from, const char* to) {
  std::lock_guard<std::mutex> guard(table_lock());
  Resolved a;
  Resolved b;
  if (!resolve(from, Need::existing, false, a)) return -1;
  if (!resolve(to, Need::creatable, false, b)) return -1;
  if (a.drive != b.drive) return fail(EXDEV);
  if (a.parts.empty() || b.parts.empty()) return fail(EACCES);  // a drive's root
  if (b.exists) return fail(EEXIST);
  if (renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a hard link is made exclusively too.
  if (link(a.host.c_str(), b.host.c_str()) != 0) return -1;
  unlink(a.host.c_str());
  return 0;
}

}  // namespace platform
