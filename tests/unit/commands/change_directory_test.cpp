/*
 * Drives change_directory with scripted answers and compares everything it writes, along with the
 * directory the session ends in. The path comes either from rec.answers, after the prompt, or from
 * session.response, chained behind the command letter. In rec.out, "[Enter]" and "[timeout]" stand
 * for a wait for the Enter key and a read that got no answer. Access entries and user levels are
 * set before the call to bring about the refusals.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/command_fixture.h"
#include "commands/directories.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "platform/dos/dos.h"

namespace {

using command_test::CommandFixture;

const std::string prompt = "\r\n\r\n Enter new path : ";
const std::string changed = "\r\n\r\n\t\tDirectory change successful\r\n";

class ChangeDirectory : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    make_dir("c/FILES/SUB");
    make_dir("c/DATA");
    make_dir("d/ARCHIVE");
    map('D', "d");
    // Gives D: a current directory other than its root, so that a bare "D:" can be seen to lead
    // there.
    ASSERT_EQ(platform::dos_chdir("D:\\ARCHIVE"), 0);
    // Comes last so that the tests start in C:\FILES.
    stand_in("C:\\FILES");
  }
  void add(const char* path, int level) {
    ++settings.access_last;
    copy_text(settings.accesses[static_cast<std::size_t>(settings.access_last)].path, path);
    settings.accesses[static_cast<std::size_t>(settings.access_last)].level = static_cast<int16_t>(level);
  }
};

// The path is relative: ".." leads from C:\FILES to the root, and DATA is entered from there.
TEST_F(ChangeDirectory, AskedPathIsEntered) {
  rec.answers = {"..\\DATA"};
  change_directory();
  EXPECT_EQ(rec.out, prompt + changed + "[Enter]");
  EXPECT_STREQ(session.current_dir, "C:\\DATA");
}

TEST_F(ChangeDirectory, EmptyAnswerOrTimeOutChangesNothing) {
  rec.answers = {""};
  change_directory();
  EXPECT_EQ(rec.out, prompt + "\r\n[Enter]");
  // Output adds up over calls, so it is cleared before the second one; the single answer is
  // already used.
  rec.out.clear();
  change_directory();  // no answer: the read times out
  EXPECT_EQ(rec.out, prompt + "[timeout]\r\n[Enter]");
  EXPECT_STREQ(session.current_dir, "C:\\FILES");
}

// "SUB" is taken and "and more" dropped. Expert mode leaves out the wait for Enter, and the
// response is emptied so that the path isn't used twice.
TEST_F(ChangeDirectory, ChainedPathIsTakenUpToItsFirstBlank) {
  copy_text(session.response, "C SUB and more");
  session.expert_mode = 1;
  change_directory();
  EXPECT_EQ(rec.out, changed);
  EXPECT_STREQ(session.current_dir, "C:\\FILES\\SUB");
  EXPECT_EQ(session.response[0], '\0');
}

TEST_F(ChangeDirectory, BareDriveGoesToThatDrivesCurrentDirectory) {
  copy_text(session.response, "C d:");
  change_directory();
  EXPECT_EQ(rec.out, changed + "[Enter]");
  EXPECT_STREQ(session.current_dir, "D:\\ARCHIVE");
  // Drives count from A as 0, so D is 3 and C is 2.
  EXPECT_EQ(session.current_drive, 3);
}

// Level 3 is below the drive's 9, and the refusal must leave C as the current DOS drive too, not
// just in the session.
TEST_F(ChangeDirectory, BareDriveRefusedByItsEntry) {
  add("D:", 9);
  set_level(3);
  copy_text(session.response, "C D:");
  change_directory();
  EXPECT_EQ(rec.out, "\r\n\r\n\a\tInsufficient security or path not found\r\n[Enter]");
  EXPECT_STREQ(session.current_dir, "C:\\FILES");
  EXPECT_EQ(platform::dos_getdisk(), 2);
}

TEST_F(ChangeDirectory, BareDriveThatIsNotMappedCannotBeAccessed) {
  copy_text(session.response, "C Q:");
  change_directory();
  EXPECT_EQ(rec.out, "\r\n\r\n\a\t\t\t\tUnable to access drive!\r\n\r\n[Enter]");
  EXPECT_EQ(platform::dos_getdisk(), 2);
}

// No entry names the drive itself, so the refusal comes from its current directory, D:\ARCHIVE.
TEST_F(ChangeDirectory, BareDriveWhoseDirectoryIsRefused) {
  add("D:\\ARCHIVE", 9);
  set_level(3);
  copy_text(session.response, "C D:");
  change_directory();
  EXPECT_EQ(rec.out, "\r\n\r\n\a\tInsufficient security or path not found\r\n\r\n[Enter]");
  EXPECT_STREQ(session.current_dir, "C:\\FILES");
}

// A command level of 11 reports the function as switched off, while 6 against a user's 5 reports
// missing permission. The chained path is discarded on refusal as well.
TEST_F(ChangeDirectory, LevelsShutTheCommand) {
  settings.chdir_level = 11;
  change_directory();
  EXPECT_EQ(rec.out, "\r\n\r\n\a\t\tChange Directory function not enabled by SysOp\r\n\r\n[Enter]");
  rec.out.clear();
  settings.chdir_level = 6;
  set_level(5);
  copy_text(session.response, "C SUB");
  change_directory();
  EXPECT_EQ(rec.out, "\r\n\r\n\a\tSorry - You do not have permission to Change Directories\r\n\r\n[Enter]");
  EXPECT_STREQ(session.current_dir, "C:\\FILES");
  EXPECT_EQ(session.response[0], '\0');
}

// "\DATA" names no drive and so starts at the root of the current one, C:.
TEST_F(ChangeDirectory, LocalSessionReadsTheConsole) {
  session.local_logon = 1;
  rec.answers = {"\\DATA"};
  change_directory();
  EXPECT_EQ(rec.out, prompt + changed + "[Enter]");
  EXPECT_STREQ(session.current_dir, "C:\\DATA");
}

}  // namespace
