// A host directory tree with DOS drives mapped onto it, default settings, one logged-on caller and
// the command recorder: the ground the directory, type and shell commands run on in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "commands/command_recorder.h"

namespace command_test {

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host paths below the temporary root.
  std::string host(const std::string& relative) const { return root_ + "/" + relative; }
  void make_dir(const std::string& relative) const;
  void make_file(const std::string& relative, const std::string& content) const;
  void make_sized_file(const std::string& relative, std::size_t size) const;
  // Maps a drive letter onto a directory below the root.
  void map(char letter, const std::string& relative) const;
  // Makes the DOS directory current for the caller (current_dir, current_drive and the DOS layer).
  void stand_in(const char* dos_dir) const;
  // The caller's level, and the settings' start-up directories (START: and where the host began).
  void set_level(int level) const;
  // The DOS current directory of the current drive, and of a given drive.
  static std::string cwd(int drive = -1);

  Recorder rec;
  std::string root_;
};

}  // namespace command_test
