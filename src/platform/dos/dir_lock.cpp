#include "platform/dos/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

pid_t read_holder(int fd) {
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  const long pid = std::strtol(text, nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

DirLock lock_directory(const char* dir, pid_t& holder) {
  holder = 0;
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += dir_lock_name;
  // Never through a link, never inherited by the programs the host runs for callers: a program
  // left running by a crashed host must not keep the directory.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return DirLock::failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (why == EWOULDBLOCK) holder = read_holder(fd);
    ::close(fd);
    errno = why;
    return why == EWOULDBLOCK ? DirLock::held : DirLock::failed;
  }
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, static_cast<std::size_t>(length), 0) != length) {
    // The lock holds all the same; only the process id shown to a second host is missing.
  }
  // The descriptor stays open (and the lock held) until the process ends.
  return DirLock::taken;
}

}  // namespace platform
