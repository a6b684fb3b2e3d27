#include "commands/file_names.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "commands/command_io.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "log/file_rewrite.h"
#include "platform/dos/dir_lock.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace {

constexpr std::size_t max_name = 12;
constexpr std::size_t file_name_room = 16;  // a backslash, a DOS name and the terminator

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool valid = false;
};

FileId id_of(const char* dos_path) {
  FileId id;
  std::string host;
  struct stat st {};
  if (platform::dos_host_path(dos_path, host) && ::stat(host.c_str(), &st) == 0) {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.valid = true;
  }
  return id;
}

bool same(const FileId& a, const FileId& b) { return a.valid && b.valid && a.dev == b.dev && a.ino == b.ino; }

// The caller's current directory is the one the host started in (where its own files live).
bool in_start_up_directory() {
  char cwd[300];
  if (platform::dos_getcwd(-1, cwd, sizeof cwd) != 0) return false;
  if (equal_nocase(cwd, session.boot_dir)) return true;
  return same(id_of(cwd), id_of(session.boot_dir));
}

bool ends_with_nocase(const char* text, const char* suffix) {
  const std::size_t n = std::strlen(text);
  const std::size_t m = std::strlen(suffix);
  return n >= m && equal_nocase(text + (n - m), suffix);
}

// "NAME.BAT" for a batch base name of an EXTERNAL: line.
bool is_batch_of(const char* name, const char* base) {
  if (base[0] == '\0') return false;
  char batch[16];
  copy_text(batch, base);
  append_text(batch, ".BAT");
  return equal_nocase(name, batch);
}

// The host's own names of the start-up directory beyond protected_names.
bool is_start_up_name(const char* name) {
  if (equal_nocase(name, "PELICOVE.TMP") || equal_nocase(name, platform::dir_lock_name) ||
      equal_nocase(name, rewrite_scratch_name) ||
      ends_with_nocase(name, ".QX")) {
    return true;
  }
  for (int i = 0; i <= settings.protocol_last && i < max_protocols; ++i) {
    const ExternalProtocol& p = settings.protocols[static_cast<std::size_t>(i)];
    if (is_batch_of(name, p.download_batch) || is_batch_of(name, p.upload_batch)) return true;
  }
  return false;
}

bool is_listed(const char* name, bool start_up) {
  for (const char* p : protected_names) {
    if (equal_nocase(name, p)) return true;
  }
  return start_up && is_start_up_name(name);
}

// A file of the start-up directory, by its name there.
FileId start_up_file(const char* name) {
  char path[path_size + file_name_room];
  boot_dir_path(name, path, sizeof path);
  return id_of(path);
}

// The name reaches one of the host's own files by another way: a link (hard or symbolic) to it, or
// another name of it, anywhere on the caller's drives. Files are told by device and inode, links
// resolved.
bool reaches_protected_file(const char* name) {
  const FileId target = id_of(name);
  if (!target.valid) return false;
  for (const char* p : protected_names) {
    if (same(target, id_of(p)) || same(target, start_up_file(p))) return true;
  }
  // Every entry of the start-up directory is looked at under its DOS name.
  char pattern[path_size + file_name_room];
  boot_dir_path("*.*", pattern, sizeof pattern);
  platform::DosFind find;
  for (int r = platform::dos_findfirst(pattern, &find, platform::DOS_ATTR_HIDDEN | platform::DOS_ATTR_SYSTEM); r == 0;
       r = platform::dos_findnext(&find)) {
    if (is_start_up_name(find.name) && same(target, start_up_file(find.name))) return true;
  }
  return false;
}

void tell_illegal_name() {
  command_io.lines(1, 1);
  command_io.print("\tIllegal path/filename!");
  command_io.lines(2, 0);
  if (session.expert_mode == 0) command_io.press_enter(120000);
}

// The name (a short alias, say) reaches the temporary file of an upload in progress.
bool is_upload_in_progress(const char* name) {
  std::string host;
  if (!platform::dos_host_path(name, host)) return false;
  const std::size_t slash = host.rfind('/');
  const std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  return base.compare(0, std::strlen(upload_temporary_prefix), upload_temporary_prefix) == 0;
}

}  // namespace

int check_file_name(const char* name) {
  const std::size_t length = std::strlen(name);
  bool refused = length == 0 || length > max_name;
  for (std::size_t i = 0; i < length && !refused; ++i) {
    refused = name[i] == ':' || name[i] == '\\' || name[i] == '/';
  }
  if (!refused) return 0;
  tell_illegal_name();
  return 1;
}

int check_new_file_name(const char* name) {
  if (check_file_name(name) != 0) return 1;
  if (platform::dos_valid_short_name(name)) return 0;
  tell_illegal_name();
  return 1;
}

bool is_protected_name(const char* name) {
  const bool start_up = in_start_up_directory();
  return is_listed(name, start_up) || reaches_protected_file(name) || is_upload_in_progress(name);
}
