#include "mail/mail_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "host/session_state.h"
#include "platform/clock/clock.h"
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
