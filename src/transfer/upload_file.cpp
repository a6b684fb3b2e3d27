#include "transfer/upload_file.h"

#include <cstdio>
#include <cstring>

#include "config/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::size_t max_name = file_name_size - 1;
constexpr const char* backup_suffix = "BAK";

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

bool make_temporary_name(char* out) {
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(out, file_name_size, "UPLD%04d.$$$", i);
    if (!platform::dos_file_exists(out) && !platform::dos_dir_exists(out)) return true;
  }
  return false;
}

bool prepare_target(UploadTarget& target, const char* name, bool replacing, bool backup) {
  copy_text(target.name, name);
  target.replacing = replacing;
  target.backup = backup;
  make_backup_name(name, target.backup_name);
  if (!replacing) {
    copy_text(target.receive_name, name);
    return true;
  }
  return make_temporary_name(target.receive_name);
}

bool settle_target(const UploadTarget& target, bool success, bool write_failed) {
  if (!success) {
    // A file that could not be written whole is of no use to anyone: a new one goes too.
    if (target.replacing || write_failed) platform::dos_remove(target.receive_name);
    return false;
  }
  if (!target.replacing) return true;
  // A name whose backup name is the name itself ("OLD.BAK") has no room for a backup: the received
  // file replaces the old one in one step, as it does when no backup is wanted.
  if (!target.backup || equal_nocase(target.backup_name, target.name)) {
    if (platform::dos_replace(target.receive_name, target.name) == 0) return true;
    platform::dos_remove(target.receive_name);
    return false;
  }
  // The old file goes to its backup name first; should that fail, nothing is replaced.
  if (platform::dos_file_exists(target.backup_name)) platform::dos_remove(target.backup_name);
  if (platform::dos_rename(target.name, target.backup_name) != 0) {
    platform::dos_remove(target.receive_name);
    return false;
  }
  if (platform::dos_rename(target.receive_name, target.name) == 0) return true;
  platform::dos_rename(target.backup_name, target.name);
  platform::dos_remove(target.receive_name);
  return false;
}

bool set_aside(const UploadTarget& target) {
  if (!target.replacing) return true;
  return platform::dos_rename(target.name, target.receive_name) == 0;
}

void settle_set_aside(const UploadTarget& target) {
  if (!target.replacing) return;
  if (!platform::dos_file_exists(target.receive_name)) return;
  if (platform::dos_file_exists(target.name)) {
    retire_old_file(target, target.receive_name);
  } else {
    platform::dos_rename(target.receive_name, target.name);
  }
}
