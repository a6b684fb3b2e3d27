/*
 * Checks the command that shows a text file to the caller, along with the two name tests it relies
 * on: check_file_name for the form of a name and is_protected_name for the host's own files. A
 * name comes either chained to the command in session.response or from the prompt, and must pass
 * the level, form and protection tests before the file is shown. Output is compared as an exact
 * transcript, with pauses found by their markers. The protection tests build links in the host
 * tree to show that a file is known by its identity as well as its name.
 */
#include "commands/type_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "commands/command_fixture.h"
#include "commands/file_names.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"

namespace {

using command_test::CommandFixture;

const std::string intro =
    "\r\n\r\n"
    "       Enter the name of the file to be displayed. The output will be\r\n"
    "       paused every 21 lines. Attempting to view binary files (.EXE,\r\n"
    "       .COM, .ZIP, etc.) will produce VERY unpredictable results!\r\n\r\n"
    "                Enter Filename : ";

std::string lines_of(int count, int width) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // The letter changes from line to line, so a lost or repeated line can be seen in the output.
    std::string line(static_cast<std::size_t>(width), static_cast<char>('a' + i % 26));
    text += line + "\r\n";
  }
  return text;
}

// How many lines of the file were written before the first pause.
int lines_before_pause(const std::string& out) {
  const std::size_t pause = out.find("[Continue?]");
  if (pause == std::string::npos) return -1;
  const std::string before = out.substr(0, pause);
  return static_cast<int>(std::count(before.begin(), before.end(), '\n')) - 4;  // less the 4 line ends first
}

class TypeFile : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    make_dir("c/FILES");
    stand_in("C:\\FILES");
    // Expert mode leaves out the introduction and the closing pause; tests that need them set it
    // back to 0.
    session.expert_mode = 1;
  }
  void type(const char* chained) {
    // The name follows the command letter in the response, so type_file takes it from there and
    // doesn't ask.
    copy_text(session.response, (std::string("T ") + chained).c_str());
    type_file();
  }
};

// Lengths include the "\r\n": 82 is a line of 80 characters. The count steps up at 83 and again 81
// later at 164; 202 stands for 200 characters and 257 for a full piece of 255.
TEST(ScreenLines, CountTheWrappedLinesOfEightyTwoColumns) {
  struct Case {
    std::size_t length;
    int lines;
  } cases[] = {{2, 1}, {82, 1}, {83, 2}, {163, 2}, {164, 3}, {202, 3}, {257, 4}};
  for (const Case& c : cases) EXPECT_EQ(screen_lines_of(c.length), c.lines) << c.length;
}

TEST_F(TypeFile, ShowsTheFileWithCrLfLineEnds) {
  // The literal is split after \x1a because the "a" of "after" is a hex digit and would be read as
  // part of the escape. The byte 0x1a ends the text, so what follows it must not appear.
  make_file("c/FILES/README.TXT", "first line\r\nsecond\n\x1a" "after the end of file");
  session.expert_mode = 0;
  rec.answers = {"readme.txt"};
  type_file();
  EXPECT_EQ(rec.out, intro + "\r\n\r\n\r\n\r\nfirst line\r\nsecond\r\n\r\n\r\n[Enter]");
  EXPECT_EQ(session.response[0], '\0');
}

TEST_F(TypeFile, PausesAfterTwentyOneLinesOfEightyCharacters) {
  make_file("c/FILES/WIDE80.TXT", lines_of(30, 80));
  rec.continue_answers = {0};
  type("WIDE80.TXT");
  EXPECT_EQ(lines_before_pause(rec.out), 21);
  // Nine lines are left after the first pause, too few for a second one, so a single answer is
  // enough.
  EXPECT_EQ(std::count(rec.out.begin(), rec.out.end(), '\n'), 4 + 30 + 2);  // all 30 lines after Y
}

// A line of 200 characters takes three screen lines, so 7 * 3 = 21 fills the page.
TEST_F(TypeFile, PausesAfterSevenLinesOfTwoHundredCharacters) {
  make_file("c/FILES/WIDE200.TXT", lines_of(10, 200));
  rec.continue_answers = {-1};
  type("WIDE200.TXT");
  EXPECT_EQ(lines_before_pause(rec.out), 7);
  EXPECT_EQ(rec.out.substr(rec.out.find("[Continue?]")), "[Continue?]\r\n\r\n");  // N stops at once
}

// The 300 characters are cut into 255 and 45, and each piece gets its own line end.
TEST_F(TypeFile, LinesLongerThanTheBufferComeInPiecesOf255) {
  make_file("c/FILES/LONG.TXT", std::string(300, 'x') + "\r\n");
  type("LONG.TXT");
  EXPECT_EQ(rec.out, "\r\n\r\n\r\n\r\n" + std::string(255, 'x') + "\r\n" + std::string(45, 'x') + "\r\n\r\n\r\n");
}

TEST_F(TypeFile, MissingFileRingsTheBellInsideTheErrorText) {
  type("NONE.TXT");
  EXPECT_EQ(rec.out, "\r\n\r\n\t\t\aERROR!! NONE.TXT not found!!\r\n\r\n\r\n");
}

TEST_F(TypeFile, DirectoriesAreNotFiles) {
  make_dir("c/FILES/SUB");
  type("SUB");
  EXPECT_EQ(rec.out, "\r\n\r\n\t\t\aERROR!! SUB not found!!\r\n\r\n\r\n");
}

// README.TXT doesn't exist here, yet the text speaks of security: the level is tested before the
// file is looked for.
TEST_F(TypeFile, LevelBelowTheTypeLevelIsRefused) {
  settings.type_level = 6;
  session.expert_mode = 0;
  type("README.TXT");
  EXPECT_EQ(rec.out, "\r\n\a\tSorry! Insufficient security to display a file.\r\n[Enter]");
}

// Level 5 is below the operator's 10. PELICOVE.LOG isn't created, so the name alone is enough for
// a refusal, and the log keeps the spelling that was typed.
TEST_F(TypeFile, ProtectedNamesAreRefusedAndLoggedBelowTheOperatorLevel) {
  make_file("c/FILES/PELICOVE.CFG", "SYSOP:10\n");
  make_file("c/FILES/QXREMOTE.BAT", "exec sh\n");
  for (const char* name : {"pelicove.cfg", "QXRemote.bat", "PELICOVE.LOG"}) {
    rec.out.clear();
    rec.log_lines.clear();
    type(name);
    EXPECT_EQ(rec.out, "\r\n\a\tSorry! Insufficient security to display this file.\r\n") << name;
    ASSERT_EQ(rec.log_lines.size(), 1u);
    EXPECT_EQ(rec.log_lines[0], std::string("\tType (view) of ") + name + " attempted.");
  }
}

TEST_F(TypeFile, RefusalIsNotLoggedWhenLoggingIsOff) {
  settings.log_mode = 0;
  type("PELICOVE.CFG");
  EXPECT_EQ(rec.out, "\r\n\a\tSorry! Insufficient security to display this file.\r\n");
  EXPECT_TRUE(rec.log_lines.empty());
}

TEST_F(TypeFile, TheOperatorMayTypeTheProtectedFiles) {
  make_file("c/FILES/PELICOVE.CFG", "SYSOP:10\n");
  set_level(10);
  type("pelicove.cfg");
  EXPECT_EQ(rec.out, "\r\n\r\n\r\n\r\nSYSOP:10\r\n\r\n\r\n");
  EXPECT_TRUE(rec.log_lines.empty());
}

// PELICOVE.CFG behind a path would be logged if the protection test came first; the empty log
// shows that the form is judged before it. THIRTEENCHARS has no path and fails by its 13
// characters.
TEST_F(TypeFile, NamesWithAPathAreRefusedBeforeTheProtectedTest) {
  for (const char* name : {"..\\PELICOVE.CFG", "C:PELICOVE.CFG", "../PELICOVE.CFG", "/etc/passwd", "THIRTEENCHARS"}) {
    rec.out.clear();
    type(name);
    EXPECT_EQ(rec.out, "\r\n\a\tIllegal path/filename!\r\n\r\n") << name;
  }
  EXPECT_TRUE(rec.log_lines.empty());
}

// No answer is scripted, so the prompt times out and nothing more is written, not even a closing
// pause.
TEST_F(TypeFile, TimeOutAtTheNameEndsTheCommand) {
  session.expert_mode = 0;
  type_file();
  EXPECT_EQ(rec.out, intro + "[timeout]");
}

TEST_F(TypeFile, LongFileNamesAreTypedByTheirAliases) {
  make_file("c/FILES/release notes.text", "hello\n");
  type("RELEAS~1.TEX");
  EXPECT_EQ(rec.out, "\r\n\r\n\r\n\r\nhello\r\n\r\n\r\n");
}

// The form test looks at length and at the characters ":", "\" and "/". Wildcards and ".."
// therefore pass here. There is no fixture, so the test installs and removes the recorder itself.
TEST(CheckFileName, AcceptsOnlyBareNamesOfOneToTwelveCharacters) {
  command_test::Recorder rec;
  command_test::install(rec);
  session.expert_mode = 1;
  struct Case {
    const char* name;
    int result;
  } cases[] = {{"README.TXT", 0}, {"A", 0}, {"TWELVE12.TXT", 0}, {"*.*", 0}, {"..", 0},
               {"", 1},           {"THIRTEEN.TXT1", 1}, {"C:X", 1}, {"A\\B", 1}, {"A/B", 1}};
  for (const Case& c : cases) {
    rec.out.clear();
    EXPECT_EQ(check_file_name(c.name), c.result) << c.name;
    EXPECT_EQ(rec.out, c.result == 0 ? "" : "\r\n\a\tIllegal path/filename!\r\n\r\n") << c.name;
  }
  session.expert_mode = 0;
  rec.out.clear();
  EXPECT_EQ(check_file_name(""), 1);
  EXPECT_EQ(rec.out, "\r\n\a\tIllegal path/filename!\r\n\r\n[Enter]");
  command_test::uninstall();
}

class ProtectedNames : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    make_dir("c/FILES");
    // An index of 0 means one protocol, in slot 0. Its two batch names are stored without an
    // extension.
    settings.protocol_last = 0;
    copy_text(settings.protocols[0].download_batch, "SZ");
    copy_text(settings.protocols[0].upload_batch, "RZUP");
  }
};

// Only ADA.QX exists on the disk, so the others are known by name, whatever their case. SZ is
// protected as SZ.BAT and not as SZ.TXT.
TEST_F(ProtectedNames, StartUpDirectoryKeepsTheHostsOwnFiles) {
  make_file("c/ADA.QX", "mail");
  const char* own[] = {"PELICOVE.CFG", "pelicove.log", "PELICOVE.TMP", "ADA.QX",      "public.qx",
                       "SZ.BAT",       "rzup.bat",     "QXREMOTE.BAT", "pelicove.new"};
  for (const char* name : own) EXPECT_TRUE(is_protected_name(name)) << name;
  EXPECT_FALSE(is_protected_name("README.TXT"));
  EXPECT_FALSE(is_protected_name("SZ.TXT"));
}

TEST_F(ProtectedNames, ElsewhereOnlyTheThreeNamesAreKept) {
  stand_in("C:\\FILES");
  for (const char* name : {"PELICOVE.CFG", "pelicove.log", "QXREMOTE.BAT"}) EXPECT_TRUE(is_protected_name(name)) << name;
  for (const char* name : {"PELICOVE.TMP", "ADA.QX", "SZ.BAT"}) EXPECT_FALSE(is_protected_name(name)) << name;
}

// Neither CONFIG.TXT nor MAIL.TXT is a protected name; they are refused because they lead to a
// protected file, one by a symbolic link and one by a hard link.
TEST_F(ProtectedNames, AnotherNameForTheSameFileIsKeptToo) {
  make_file("c/PELICOVE.CFG", "secret");
  make_file("c/ADA.QX", "mail");
  std::filesystem::create_symlink("PELICOVE.CFG", host("c/CONFIG.TXT"));
  std::filesystem::create_hard_link(host("c/ADA.QX"), host("c/MAIL.TXT"));
  EXPECT_TRUE(is_protected_name("CONFIG.TXT"));
  EXPECT_TRUE(is_protected_name("MAIL.TXT"));
  make_file("c/pelicove.cfg.old", "old");  // a long name: only its own alias reaches it
  EXPECT_FALSE(is_protected_name("PELICO~1.OLD"));
}

// Links placed in a caller's directory, on the start-up drive or another, to the host's own files
// of the start-up directory: the file is known by what it is, not by the name or the directory.
TEST_F(ProtectedNames, LinksElsewhereToTheHostsOwnFilesAreKept) {
  make_file("c/PELICOVE.CFG", "secret");
  make_file("c/ADA.QX", "mail");
  make_file("c/SZ.BAT", "exec sz");
  make_file("c/FILES/README.TXT", "free");
  make_dir("d");
  map('D', "d");
  std::filesystem::create_hard_link(host("c/PELICOVE.CFG"), host("c/FILES/HARD.TXT"));
  std::filesystem::create_symlink("../PELICOVE.CFG", host("c/FILES/SOFT.TXT"));
  std::filesystem::create_symlink("SOFT.TXT", host("c/FILES/CHAIN.TXT"));
  std::filesystem::create_hard_link(host("c/ADA.QX"), host("c/FILES/MAIL.TXT"));
  std::filesystem::create_hard_link(host("c/SZ.BAT"), host("c/FILES/SZ.TXT"));
  // Both drives lie in one temporary tree, which lets a hard link cross from C to D; hard links
  // can't span file systems.
  std::filesystem::create_hard_link(host("c/PELICOVE.CFG"), host("d/CFG.TXT"));
  struct Case {
    const char* dir;
    const char* name;
    bool kept;
  };
  const Case cases[] = {
      {"C:\\FILES", "HARD.TXT", true}, {"C:\\FILES", "soft.txt", true}, {"C:\\FILES", "CHAIN.TXT", true},
      {"C:\\FILES", "MAIL.TXT", true}, {"C:\\FILES", "SZ.TXT", true},   {"D:\\", "CFG.TXT", true},
      {"C:\\FILES", "README.TXT", false}, {"C:\\FILES", "NONE.TXT", false},
  };
  for (const Case& c : cases) {
    // The trace adds the directory and name to a failure, since the same check runs for each case.
    SCOPED_TRACE(std::string(c.dir) + " " + c.name);
    stand_in(c.dir);
    EXPECT_EQ(is_protected_name(c.name), c.kept);
  }
}

TEST_F(ProtectedNames, TheStartUpDirectoryIsKnownUnderAnyDrive) {
  map('D', "c");  // the same host directory as drive C
  stand_in("D:\\");
  EXPECT_TRUE(is_protected_name("PELICOVE.TMP"));
}

}  // namespace
