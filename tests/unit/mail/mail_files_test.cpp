#include "mail/mail_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "platform/clock/clock.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

TEST(MailboxName, UsableNames) {
  for (const char* name : {"MARYJONE", "A", "JO-ANN", "O'NEIL", "X_1", "{}~!#$%&"}) {
    EXPECT_TRUE(mailbox_name_usable(name)) << name;
  }
  for (const char* name : {"", ".", "..", "..\\X", "A/B", "A\\B", "C:", "A B", "A.B", "A*", "A?",
                           "A\tB", "A\x7f", "A\xe9", "NINECHARS", "A<B", "A|B", "A\"B"}) {
    EXPECT_FALSE(mailbox_name_usable(name)) << name;
  }
}

class MailFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    session = SessionState{};
    copy_text(session.boot_dir, "C:\\");
    init_tables(0);
    add(0, "MARY", "JONES", 5);
    add(1, "BAD", "..", 5);  // the configuration cannot give a file name here
    copy_text(settings.users[1].mailbox_name, "..");
    settings.user_count = 2;
    session.user_index = 0;
    clock_.set_local_time(1993, 8, 2, 14, 5, 9);  // a Monday
    platform::set_clock(&clock_);
  }
  void TearDown() override { platform::set_clock(nullptr); }
  void add(int i, const char* first, const char* last, int level) {
    UserAccount& u = settings.users[static_cast<std::size_t>(i)];
    copy_text(u.first_name, first);
    copy_text(u.last_name, last);
    u.security_level = static_cast<int16_t>(level);
    build_mailbox_name(u);
  }
  TempDrive drive_;
  platform::FakeClock clock_;
};

TEST_F(MailFiles, PathsUseOneBackslash) {
  char path[96];
  mail_file_path("PUBLIC.QX", path, sizeof path);
  EXPECT_STREQ(path, "C:\\PUBLIC.QX");
  copy_text(session.boot_dir, "C:\\HOST");
  mail_file_path("PUBLIC.QX", path, sizeof path);
  EXPECT_STREQ(path, "C:\\HOST\\PUBLIC.QX");
}

TEST_F(MailFiles, NamesByKind) {
  char name[mail_name_size];
  EXPECT_TRUE(mail_file_name(mail_personal, 0, name, sizeof name));
  EXPECT_STREQ(name, "MARYJONE.QX");
  EXPECT_TRUE(mail_file_name(mail_public, -1, name, sizeof name));
  EXPECT_STREQ(name, "PUBLIC.QX");
  EXPECT_TRUE(mail_file_name(mail_comment, -1, name, sizeof name));
  EXPECT_STREQ(name, "COMMENTS.QX");
  EXPECT_FALSE(mail_file_name(mail_personal, 1, name, sizeof name));
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(mail_file_name(mail_personal, -1, name, sizeof name));
  copy_text(settings.users[0].mailbox_name, "MaryJone");
  EXPECT_TRUE(mail_file_name(mail_personal, 0, name, sizeof name));
  EXPECT_STREQ(name, "MARYJONE.QX");
  EXPECT_FALSE(mail_file_name(mail_personal, 7, name, sizeof name));
}

TEST_F(MailFiles, DateIsZeroPadded) {
  char date[40];
  format_mail_date(date, sizeof date);
  EXPECT_STREQ(date, "Mon Aug 02 14:05:09 1993");
}

TEST_F(MailFiles, SavedMessageByteForByte) {
  char lines[20][85] = {};
  copy_text(lines[0], "Hello there.");
  copy_text(lines[1], "Second line ");
  ASSERT_EQ(append_message("PUBLIC.QX", lines, 1), 0);
  const std::string first =
      "FROM: MARY JONES on Mon Aug 02 14:05:09 1993\r\n"
      "\r\n"
      "\r\n"
      "Hello there.\r\n"
      "Second line \r\n"
      ".\r\n";
  EXPECT_EQ(drive_.read("PUBLIC.QX"), first);
  // A second save appends after the first.
  clock_.advance(61000);
  copy_text(lines[0], "More.");
  ASSERT_EQ(append_message("PUBLIC.QX", lines, 0), 0);
  EXPECT_EQ(drive_.read("PUBLIC.QX"), first +
                                          "FROM: MARY JONES on Mon Aug 02 14:06:10 1993\r\n\r\n\r\n"
                                          "More.\r\n.\r\n");
}

TEST_F(MailFiles, TwentyFullLinesFit) {
  char lines[20][85];
  for (auto& line : lines) {
    std::memset(line, 'z', 70);
    line[70] = '\0';
  }
  ASSERT_EQ(append_message("MARYJONE.QX", lines, 19), 0);
  const std::string text = drive_.read("MARYJONE.QX");
  EXPECT_EQ(text.size(), std::strlen("FROM: MARY JONES on Mon Aug 02 14:05:09 1993\r\n\r\n\r\n") + 20 * 72 + 3);
}

TEST_F(MailFiles, TextLinesThatWouldEndTheMessageAreStuffed) {
  // What the caller typed, and how it is stored: only a leading "." gains a second one.
  const std::pair<const char*, const char*> cases[] = {
      {".", ".."},
      {".x", "..x"},
      {"..", "..."},
      {"FROM: Sam Sysop on Mon Jan 01 00:00:00 2024", "FROM: Sam Sysop on Mon Jan 01 00:00:00 2024"},
      {"a . b", "a . b"},
      {" .", " ."},
  };
  for (const auto& [typed, stored] : cases) {
    std::remove(drive_.host("PUBLIC.QX").c_str());
    char lines[20][85] = {};
    copy_text(lines[0], typed);
    ASSERT_EQ(append_message("PUBLIC.QX", lines, 0), 0);
    EXPECT_EQ(drive_.read("PUBLIC.QX"),
              std::string("FROM: MARY JONES on Mon Aug 02 14:05:09 1993\r\n\r\n\r\n") + stored + "\r\n.\r\n")
        << typed;
    char back[85];
    copy_text(back, stored);
    EXPECT_FALSE(mail_line_ends_message(back)) << typed;
    unstuff_mail_line(back);
    EXPECT_STREQ(back, typed);
  }
  // Lines of files written before stuffing read as they always did, except that ".." no longer
  // ends a message.
  for (const char* line : {".", ".\r\n", ".\n", ". "}) EXPECT_TRUE(mail_line_ends_message(line)) << line;
  for (const char* line : {"", "x.", "..", "...\r\n"}) EXPECT_FALSE(mail_line_ends_message(line)) << line;
}

TEST_F(MailFiles, SaveWritesOverTheEndOfFileMark) {
  const std::string old_message = "FROM: ADA CALLER on Sun Aug 01 10:00:00 1993\r\n\r\n\r\nold\r\n.\r\n";
  const std::string new_message = "FROM: MARY JONES on Mon Aug 02 14:05:09 1993\r\n\r\n\r\nnew\r\n.\r\n";
  char lines[20][85] = {};
  copy_text(lines[0], "new");
  // Only a Ctrl-Z that ends the file goes, as DOS text mode drops it before appending.
  const std::pair<std::string, std::string> cases[] = {
      {old_message + "\x1a", old_message},
      {old_message, old_message},
      {"\x1a", ""},
      {"", ""},
      {"a\x1a" + old_message, "a\x1a" + old_message},
      // Files longer than one block of the copy, the mark just past a block's end or at it.
      {std::string(4096, 'x') + "\x1a", std::string(4096, 'x')},
      {std::string(4095, 'x') + "\x1a", std::string(4095, 'x')},
      {std::string(8192, 'y'), std::string(8192, 'y')},
  };
  for (const auto& [before, kept] : cases) {
    drive_.write("PUBLIC.QX", before);
    ASSERT_EQ(append_message("PUBLIC.QX", lines, 0), 0);
    EXPECT_EQ(drive_.read("PUBLIC.QX"), kept + new_message);
  }
  EXPECT_FALSE(drive_.exists("PELICOVE.NEW"));
}

TEST_F(MailFiles, SaveThatCannotBeWrittenWhollyChangesNothing) {
  const std::string old_message = "FROM: ADA CALLER on Sun Aug 01 10:00:00 1993\r\n\r\n\r\nold\r\n.\r\n\x1a";
  drive_.write("PUBLIC.QX", old_message);
  char lines[20][85];
  for (auto& line : lines) {
    std::memset(line, 'z', 70);
    line[70] = '\0';
  }
  // The disk fills up at the start of the new text, in its middle and just before its last byte.
  const std::size_t full_size = old_message.size() - 1 + 46 + 4 + 20 * 72 + 3;
  for (const std::size_t room : {old_message.size() - 1, old_message.size() + 700, full_size - 1}) {
    {
      FileSizeLimit limit(room);
      EXPECT_EQ(append_message("PUBLIC.QX", lines, 19), -1) << room;
    }
    EXPECT_EQ(drive_.read("PUBLIC.QX"), old_message) << room;
    EXPECT_FALSE(drive_.exists("PELICOVE.NEW")) << room;
  }
  {
    FileSizeLimit limit(full_size);
    ASSERT_EQ(append_message("PUBLIC.QX", lines, 19), 0);
  }
  EXPECT_EQ(drive_.read("PUBLIC.QX").size(), full_size);
}

TEST_F(MailFiles, UnopenableFileFails) {
  copy_text(session.boot_dir, "C:\\NOWHERE");
  char lines[20][85] = {};
  copy_text(lines[0], "x");
  EXPECT_EQ(append_message("PUBLIC.QX", lines, 0), -1);
}

TEST_F(MailFiles, ExistsOnlyWhenReadable) {
  char path[96];
  mail_file_path("PUBLIC.QX", path, sizeof path);
  EXPECT_FALSE(mail_file_exists(path));
  drive_.write("public.qx", "x");  // DOS names are found regardless of case
  EXPECT_TRUE(mail_file_exists(path));
}

}  // namespace
