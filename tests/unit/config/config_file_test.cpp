/*
 * Runs read_config on a real PELICOVE.CFG in a temporary directory that plays drive C:. Each test
 * writes the file through drive_, calls read_config with 1 for a first read or 0 for a re-read,
 * and then checks the return value (0 for success, 1 for failure), session.error_text and the
 * global settings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config_reader.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "support/temp_dir.h"

namespace {

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_settings(settings);
    init_tables(0);
    session = SessionState{};
    copy_text(session.boot_dir, "C:\\");
  }
  TempDrive drive_;
};

// Holds the lines a first read requires, with CR LF line ends; tests put their DRIVE: or LOG: line
// before or after it.
const char* kBase = "PORT:1\r\nBAUD:2400\r\nINIT:ATZ\r\nUSER:Ann Lee pw 5\r\nSTART:C:\\\r\n";

TEST_F(ConfigFile, MissingFile) {
  EXPECT_EQ(read_config(1), 1);
  EXPECT_STREQ(session.error_text, "Unable to find PELICOVE.CFG");
}

TEST_F(ConfigFile, ReadsDosTextAndMapsDrives) {
  std::filesystem::create_directory(drive_.host("archive"));
  drive_.write("PELICOVE.CFG", std::string(kBase) + "DRIVE:d," + drive_.host("archive") + "\r\n");
  ASSERT_EQ(read_config(1), 0) << session.error_text;
  // The single CR is the one the reader puts after a modem string; the CR LF of the file must not
  // add a second.
  EXPECT_STREQ(settings.init_string, "ATZ\r");
  // Drives count from 0 for A:, so 3 is D:, which also shows that the lower case d in the line is
  // accepted.
  EXPECT_TRUE(platform::dos_drive_mapped(3));
}

TEST_F(ConfigFile, DriveThatDoesNotExistStopsTheHost) {
  drive_.write("PELICOVE.CFG", std::string(kBase) + "DRIVE:D,/no/such/dir\r\n");
  EXPECT_EQ(read_config(1), 1);
  EXPECT_STREQ(session.error_text, "Directory not found in DRIVE: line: DRIVE:D,/no/such/dir");
}

TEST_F(ConfigFile, MissingDriveDirectoryIsReportedWhereverTheLineStands) {
  // Before the required keywords too: the reading stops at the DRIVE: line, and its message is
  // not replaced by one about a keyword the reading did not reach.
  drive_.write("PELICOVE.CFG", "DRIVE:D,/no/such/dir\r\n" + std::string(kBase));
  EXPECT_EQ(read_config(1), 1);
  EXPECT_STREQ(session.error_text, "Directory not found in DRIVE: line: DRIVE:D,/no/such/dir");
  // This path names the configuration file itself, which exists but is no directory, so it has to
  // give a different message from the missing path above.
  drive_.write("PELICOVE.CFG", "DRIVE:D," + drive_.host("PELICOVE.CFG") + "\r\n" + std::string(kBase));
  EXPECT_EQ(read_config(1), 1);
  // The rest of the message holds the temporary path, which differs from run to run, so only its
  // start is compared.
  EXPECT_EQ(std::string(session.error_text).rfind("Not a directory in DRIVE: line: DRIVE:D,", 0), 0u)
      << session.error_text;
}

TEST_F(ConfigFile, ReReadStartsInTheStartUpDirectory) {
  std::filesystem::create_directory(drive_.host("FILES"));
  drive_.write("PELICOVE.CFG", std::string(kBase) + "LOG:Y\r\n");
  ASSERT_EQ(platform::dos_chdir("C:\\FILES"), 0);
  init_tables(1);
  ASSERT_EQ(read_config(0), 0) << session.error_text;
  EXPECT_EQ(settings.log_mode, 1);
  EXPECT_STREQ(session.current_dir, "C:\\");
  // A re-read without the file reports the text left by the last complete read.
  std::remove(drive_.host("PELICOVE.CFG").c_str());
  EXPECT_EQ(read_config(0), 1);
  EXPECT_STREQ(session.error_text, "Fatal File Error!\n\n");
}

}  // namespace
