#include "transfer/upload_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands/file_names.h"
#include "config/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::size_t max_name = file_name_size - 1;
constexpr const char* backup_suffix = "BAK";
constexpr int name_tries = 1000;

// A temporary name of this host's: hidden (a leading dot), longer than any name a caller can type,
// and told apart from other hosts' by the process id.
void temporary_name(char* out, int attempt) {
  static unsigned counter = 0;
  std::snprintf(out, temporary_name_size, "%s%ld-%u-%d", upload_temporary_prefix, static_cast<long>(::getpid()),
                ++counter, attempt);
}

// Makes room for the old file's backup and moves it there; removes it when no backup is wanted.
void retire_old_file(const UploadTarget& target, const char* old_name) {
  // A name whose backup name is the name itself ("OLD.BAK") has no room for a backup.
  if (!target.backup || equal_nocase(target.backup_name, target.name)) {
    platform::dos_remove(old_name);
    return;
  }
  if (platform::dos_file_exists(target.backup_name)) platform::dos_remove(target.backup_name);
  platform::dos_rename(old_name, target.backup_name);
}

// The received file takes the name of the file it replaces, moving that to its backup first when a
// backup was chosen; should that fail, nothing is replaced.
bool take_replaced_name(const UploadTarget& target) {
  // A name whose backup name is the name itself ("OLD.BAK") has no room for a backup: the received
  // file replaces the old one in one step, as it does when no backup is wanted.
  if (!target.backup || equal_nocase(target.backup_name, target.name)) {
    return platform::dos_replace(target.receive_name, target.name) == 0;
  }
  if (platform::dos_file_exists(target.backup_name)) platform::dos_remove(target.backup_name);
  if (platform::dos_file_exists(target.name) && platform::dos_rename(target.name, target.backup_name) != 0) return false;
  if (platform::dos_rename_new(target.receive_name, target.name) == 0) return true;
  platform::dos_rename_new(target.backup_name, target.name);
  return false;
}

}  // namespace

void upcase_name(char* name) { upcase_in_place(name); }

void make_backup_name(const char* name, char* out) {
  const char* dot = std::strchr(name, '.');
  std::size_t stem = dot != nullptr ? static_cast<std::size_t>(dot - name) + 1 : std::strlen(name);
  const std::size_t room = max_name - std::strlen(backup_suffix);
  if (stem > room) stem = room;
  std::memcpy(out, name, stem);
  out[stem] = '\0';
  append_text(out, file_name_size, backup_suffix);
}

void prepare_target(UploadTarget& target, const char* name, bool replacing, bool backup) {
  copy_text(target.name, name);
  target.replacing = replacing;
  target.backup = backup;
  target.receive_name[0] = '\0';
  make_backup_name(name, target.backup_name);
}

std::FILE* open_receive_file(UploadTarget& target) {
  for (int i = 0; i < name_tries; ++i) {
    temporary_name(target.receive_name, i);
    std::FILE* file = platform::dos_fopen(target.receive_name, "wbx");
    if (file != nullptr) return file;
    if (errno != EEXIST) break;
  }
  target.receive_name[0] = '\0';
  return nullptr;
}

bool settle_target(const UploadTarget& target, bool success) {
  if (target.receive_name[0] == '\0') return false;
  bool named = false;
  if (success) {
    named = target.replacing ? take_replaced_name(target)
                             : platform::dos_rename_new(target.receive_name, target.name) == 0;
  }
  if (!named) platform::dos_remove(target.receive_name);
  return named;
}

bool set_aside(UploadTarget& target) {
  if (!target.replacing) return true;
  for (int i = 0; i < name_tries; ++i) {
    temporary_name(target.receive_name, i);
    if (platform::dos_rename_new(target.name, target.receive_name) == 0) return true;
    if (errno != EEXIST) break;
  }
  target.receive_name[0] = '\0';
  return false;
}

void settle_set_aside(const UploadTarget& target) {
  if (!target.replacing || target.receive_name[0] == '\0') return;
  if (!platform::dos_file_exists(target.receive_name)) return;
  if (platform::dos_file_exists(target.name)) {
    retire_old_file(target, target.receive_name);
  } else {
    platform::dos_rename_new(target.receive_name, target.name);
  }
}
