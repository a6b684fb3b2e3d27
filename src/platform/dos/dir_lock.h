// One host per directory: a host holds an exclusive lock (flock) on a lock file in its start-up
// directory for as long as it runs. The lock goes with the process, so a host that crashed or was
// killed leaves nothing that blocks the next start; the file itself stays and holds the process id
// of the host that last took it.
#pragma once

#include <sys/types.h>

namespace platform {

// The lock file's name in the directory.
constexpr const char* dir_lock_name = "PELICOVE.LCK";

enum class DirLock {
  taken,       // this process holds the directory
  held,        // another running process holds it; holder tells its process id (0 if unknown)
  failed,      // the lock file could not be opened or locked (errno tells why)
};

// Takes the lock of the directory (a host path; "." for the current directory) for the rest of the
// process's life, and writes the process id into the lock file. When another process holds it,
// nothing is written.
DirLock lock_directory(const char* dir, pid_t& holder);

}  // namespace platform
