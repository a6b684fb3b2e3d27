/*
 * Compares the device and inode in JOURNAL_STREAM with those of standard output, once, and gives
 * warnings and errors a prefix only when both match.
 */
#include "platform/service/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

bool stream_matches() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  uintmax_t device = 0;
  uintmax_t inode = 0;
  if (std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX, &device, &inode) != 2) return false;
  struct stat st{};
  if (fstat(STDOUT_FILENO, &st) != 0) return false;
  // The variable is inherited even when standard output is redirected to a file; then the numbers
  // differ and the lines stay plain.
  return static_cast<uintmax_t>(st.st_dev) == device && static_cast<uintmax_t>(st.st_ino) == inode;
}

}  // namespace

bool output_to_journal() {
  static const bool journal = stream_matches();
  return journal;
}

const char* journal_prefix(LinePriority priority) {
  if (priority == LinePriority::normal || !output_to_journal()) return "";
  return priority == LinePriority::error ? "<3>" : "<4>";
}

}  // namespace platform
