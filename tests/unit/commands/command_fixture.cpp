/*
 * Builds a temporary host tree, maps DOS drive C onto its c directory and fills the global
 * settings and session for one caller at level 5. SetUp resets the drives before mapping, and maps
 * before stand_in, which can only select a mapped drive. TearDown takes the recorder out of the
 * command functions and deletes the tree.
 */
#include "commands/command_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "platform/dos/dos.h"

namespace command_test {

void CommandFixture::SetUp() {
  char pattern[] = "/tmp/pelicove_cmd_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  platform::dos_reset_drives();
  set_default_settings(settings);
  session = SessionState{};
  session.user_index = 0;
  session.local_logon = 0;
  settings.user_count = 1;
  copy_text(settings.users[0].first_name, "ADA");
  copy_text(settings.users[0].last_name, "LOVELACE");
  settings.users[0].security_level = 5;
  // With -1 as the last index the access table is empty, and a default level of -1 leaves unlisted
  // directories open.
  settings.access_last = -1;
  settings.default_access_level = -1;
  settings.chdir_level = 0;
  settings.type_level = 0;
  settings.sysop_level = 10;
  settings.log_mode = 1;
  make_dir("c");
  map('C', "c");
  copy_text(settings.start_dir, "C:\\");
  copy_text(session.boot_dir, "C:\\");
  stand_in("C:\\");
  install(rec);
}

void CommandFixture::TearDown() {
  uninstall();
  platform::dos_reset_drives();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void CommandFixture::make_dir(const std::string& relative) const {
  // create_directories returns false for a directory that is already there, so is_directory keeps
  // a repeated call from failing.
  ASSERT_TRUE(std::filesystem::create_directories(host(relative)) || std::filesystem::is_directory(host(relative)));
}

void CommandFixture::make_file(const std::string& relative, const std::string& content) const {
  std::ofstream out(host(relative), std::ios::binary);
  out << content;
}

void CommandFixture::make_sized_file(const std::string& relative, std::size_t size) const {
  make_file(relative, std::string(size, 'x'));
}

void CommandFixture::map(char letter, const std::string& relative) const {
  char error[200];
  ASSERT_TRUE(platform::dos_map_drive(letter, host(relative).c_str(), error, sizeof error)) << error;
}

void CommandFixture::stand_in(const char* dos_dir) const {
  // 'C' gives drive 2. The drive is selected first because getcwd with -1 reads the directory of
  // the current drive.
  const int drive = upper_char(dos_dir[0]) - 'A';
  ASSERT_EQ(platform::dos_setdisk(drive), 0);
  ASSERT_EQ(platform::dos_chdir(dos_dir), 0) << dos_dir;
  ASSERT_EQ(platform::dos_getcwd(-1, session.current_dir, sizeof session.current_dir), 0);
  session.current_drive = static_cast<int16_t>(drive);
}

void CommandFixture::set_level(int level) const { settings.users[0].security_level = static_cast<int16_t>(level); }

// A failed query gives "?", which is no DOS directory, so a comparison with a real path fails.
std::string CommandFixture::cwd(int drive) {
  char out[300];
  if (platform::dos_getcwd(drive, out, sizeof out) != 0) return "?";
  return out;
}

}  // namespace command_test
