/*
 * Drives enter_directory through good, missing and refused paths and checks the three places that
 * must agree: the caller's session record, the selected drive and the directory each drive keeps
 * for itself. Each test starts in C:\FILES with D standing in \ARCHIVE, adds access table entries
 * as needed and reads the return value, 0 for entered and -1 for refused. A successful move writes
 * nothing, while a refusal writes its text and leaves all three places as they were.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.h"
#include "commands/directories.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "platform/dos/dos.h"

namespace {

using command_test::CommandFixture;

const std::string not_found = "\r\n\r\n\a\tInsufficient security or path not found\r\n\r\n";

std::string reason_text(const char* text) { return std::string("\r\n\r\n\a") + text + "\r\n\r\n"; }

class EnterDirectory : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    make_dir("c/FILES/SUB");
    make_dir("c/DATA");
    make_dir("d/ARCHIVE/OLD");
    map('D', "d");
    // D gets a directory other than its root, so a refused move that disturbs drive D shows up in
    // expect_unmoved.
    ASSERT_EQ(platform::dos_chdir("D:\\ARCHIVE"), 0);
    stand_in("C:\\FILES");
  }
  void add(const char* path, int level) {
    // access_last is the index of the last entry, not a count: it starts at -1, so the first entry
    // lands in slot 0.
    ++settings.access_last;
    copy_text(settings.accesses[static_cast<std::size_t>(settings.access_last)].path, path);
    settings.accesses[static_cast<std::size_t>(settings.access_last)].level = static_cast<int16_t>(level);
  }
  // Nothing moved: the caller's record, the selected drive and every drive's own directory.
  void expect_unmoved() {
    EXPECT_STREQ(session.current_dir, "C:\\FILES");
    EXPECT_EQ(session.current_drive, 2);
    EXPECT_EQ(platform::dos_getdisk(), 2);
    EXPECT_EQ(cwd(2), "C:\\FILES");
    EXPECT_EQ(cwd(3), "D:\\ARCHIVE");
  }
};

// The caller has level 5, so the entries of level 9 refuse. A missing path on another drive has
// its own text, while one on the current drive shares the text of a refusal.
TEST_F(EnterDirectory, EachReasonWritesItsTextAndMovesNothing) {
  add("C:\\DATA", 9);
  add("E:", 9);
  make_dir("e");
  map('E', "e");
  struct Case {
    const char* path;
    std::string text;
  } cases[] = {
      {"1:\\X", reason_text("\t\t\tInvalid Drive specification!")},
      {"Q:\\", reason_text("\t\t\t\tUnable to access drive!")},
      {"D:\\NOPE", reason_text("\t\t\tUnable to access path!")},
      {"NOPE", not_found},
      {"..\\DATA", not_found},  // refused by the table: the same text as a missing path
      {"E:\\", not_found},      // a refused drive
      {"E:", not_found},
  };
  for (const Case& c : cases) {
    rec.out.clear();
    EXPECT_EQ(enter_directory(c.path), -1) << c.path;
    EXPECT_EQ(rec.out, c.text) << c.path;
    expect_unmoved();
  }
}

// Going up from the root stays at the root, and names typed in lower case are recorded in upper
// case.
TEST_F(EnterDirectory, RelativeAndAbsolutePathsOnTheCurrentDrive) {
  struct Case {
    const char* from;
    const char* path;
    const char* to;
  } cases[] = {
      {"C:\\FILES", "SUB", "C:\\FILES\\SUB"},  {"C:\\FILES", "..\\DATA", "C:\\DATA"}, {"C:\\FILES", "\\DATA", "C:\\DATA"},
      {"C:\\FILES\\SUB", "..\\..", "C:\\"},   {"C:\\", "..", "C:\\"},                 {"C:\\", "..\\..\\..", "C:\\"},
      {"C:\\", "files\\sub", "C:\\FILES\\SUB"}, {"C:\\DATA", "C:\\FILES", "C:\\FILES"},
  };
  for (const Case& c : cases) {
    // Each case sets its own starting point, so none depends on where the one before it ended.
    stand_in(c.from);
    rec.out.clear();
    EXPECT_EQ(enter_directory(c.path), 0) << c.from << " " << c.path << rec.out;
    EXPECT_STREQ(session.current_dir, c.to) << c.path;
    EXPECT_EQ(cwd(), c.to);
    EXPECT_EQ(rec.out, "");
  }
}

TEST_F(EnterDirectory, OtherDriveWithPathOrAsItStands) {
  EXPECT_EQ(enter_directory("D:\\ARCHIVE\\OLD"), 0);
  EXPECT_STREQ(session.current_dir, "D:\\ARCHIVE\\OLD");
  EXPECT_EQ(session.current_drive, 3);
  EXPECT_EQ(cwd(2), "C:\\FILES");  // drive C keeps its own directory

  stand_in("C:\\FILES");
  // The first move left D in \ARCHIVE\OLD. It is put back so that a bare "D:" has a known
  // directory to pick up.
  ASSERT_EQ(platform::dos_chdir("D:\\ARCHIVE"), 0);
  EXPECT_EQ(enter_directory("D:"), 0);
  EXPECT_STREQ(session.current_dir, "D:\\ARCHIVE");
}

// The entry names C:\DATA but the caller types "..\DATA", so the match can only come from the
// resolved path. Level 3 is below 5 and refused; level 5 equals the entry and is enough.
TEST_F(EnterDirectory, TheTableJudgesTheFullPathThatResults) {
  add("C:\\DATA", 5);
  set_level(3);
  EXPECT_EQ(enter_directory("..\\DATA"), -1);
  expect_unmoved();
  set_level(5);
  EXPECT_EQ(enter_directory("..\\data"), 0);
  EXPECT_STREQ(session.current_dir, "C:\\DATA");
}

TEST_F(EnterDirectory, RefusedDirectoryOnAnotherDriveLeavesThatDrivesDirectory) {
  add("D:\\ARCHIVE\\OLD", 9);
  EXPECT_EQ(enter_directory("D:\\ARCHIVE\\OLD"), -1);
  expect_unmoved();
}

// An entry covers its own directory and not those below it. SUB is therefore open to level 3 while
// the default is -1, and refused once the default is 4.
TEST_F(EnterDirectory, SubDirectoriesOfAListedDirectoryFallUnderTheDefault) {
  add("C:\\FILES", 9);
  set_level(3);
  EXPECT_EQ(enter_directory("SUB"), 0);  // no default: open
  stand_in("C:\\FILES");
  settings.default_access_level = 4;
  EXPECT_EQ(enter_directory("SUB"), -1);
  expect_unmoved();
}

// Both the entry and the default ask for level 10, yet level 0 gets in because the path equals
// start_dir.
TEST_F(EnterDirectory, StartDirectoryIsOpenWhateverTheTableSays) {
  copy_text(settings.start_dir, "C:\\FILES");
  add("C:\\FILES", 10);
  settings.default_access_level = 10;
  set_level(0);
  stand_in("C:\\");
  EXPECT_EQ(enter_directory("FILES"), 0);
  EXPECT_STREQ(session.current_dir, "C:\\FILES");
}

// Nothing a caller can type leads outside the mapped drives.
TEST_F(EnterDirectory, EscapeAttemptsStayOnTheDrives) {
  const std::string outside = host("outside");
  make_dir("outside/SECRET");
  std::filesystem::create_directory_symlink(outside, host("c/FILES/LINK"));
  // A relative target is resolved from the link's own directory, c/FILES, so two steps up reach
  // the temporary root.
  std::filesystem::create_directory_symlink("../../outside", host("c/FILES/REL"));
  make_dir("c/FILES/CTRL\x01NAME");
  const std::string long_name(200, 'A');
  const char* attempts[] = {
      "/", "/etc", "/tmp", "\\..\\..\\..\\..", "..\\..\\..\\..\\..\\..", "C:\\..\\..\\..", "C:..",
      "LINK", "LINK\\SECRET", "REL", "REL\\SECRET", "..\\..\\outside", "FILES\x01", "SUB\x1b[2J",
      "\\\\server\\share", "C:/../../..", long_name.c_str(),
  };
  const std::string root_c = std::filesystem::canonical(host("c")).string();
  const std::string root_d = std::filesystem::canonical(host("d")).string();
  for (const char* a : attempts) {
    stand_in("C:\\FILES");
    // The result is not checked, since an attempt such as "C:.." may well succeed within the
    // drive. What counts is where the caller stands afterwards.
    enter_directory(a);
    std::string where;
    ASSERT_TRUE(platform::dos_host_path(session.current_dir, where)) << a;
    // canonical follows links, so a directory entered through LINK would show its real place under
    // outside.
    const std::string real = std::filesystem::canonical(where).string();
    EXPECT_TRUE(real.rfind(root_c, 0) == 0 || real.rfind(root_d, 0) == 0) << a << " -> " << real;
    EXPECT_EQ(real.find("outside"), std::string::npos) << a;
    EXPECT_EQ(cwd(), session.current_dir) << a;
  }
}

TEST_F(EnterDirectory, ADirectoryTooDeepToShowIsNotEntered) {
  std::string deep = "c/FILES";
  // Eight levels exist on the host, so the refusal of the seventh comes from its length, 8 + 7 * 9
  // = 71 characters, and not from a missing directory.
  for (int i = 0; i < 8; ++i) deep += "/ABCDEFGH";
  make_dir(deep);
  // C:\FILES and six levels make 62 characters, the most current_dir holds; a seventh is too many.
  EXPECT_EQ(enter_directory("ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH"), 0);
  EXPECT_EQ(std::string(session.current_dir).size(), 62u);
  stand_in("C:\\FILES");
  EXPECT_EQ(enter_directory("ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH"), -1);
  EXPECT_EQ(rec.out, not_found);
  expect_unmoved();
}

// The alias drops the blank, keeps six characters in upper case and adds ~1.
TEST_F(EnterDirectory, LongDirectoryNamesAreReachedByTheirAliases) {
  make_dir("c/FILES/My Projects");
  EXPECT_EQ(enter_directory("MYPROJ~1"), 0);
  EXPECT_STREQ(session.current_dir, "C:\\FILES\\MYPROJ~1");
}

}  // namespace
