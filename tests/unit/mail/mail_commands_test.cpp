// The mail commands in a session at the console, where they need no typed answer (chained
// choices, expert mode) or only an empty one. What they write is taken from the console output.
#include <gtest/gtest.h>

#include <string>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "mail/mail.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "support/temp_dir.h"

namespace {

// A mail file holding one message: the header, the text, and a line with a single period that ends
// it.
const char* const message_a = "FROM: ADA CALLER on Mon Aug 02 14:05:09 1993\r\n\r\n\r\nfirst message\r\n.\r\n";

// Sets up two accounts: the operator at index 0 with level 10, and an ordinary caller at index 1
// with level 5. A test changes sides by setting session.user_index.
class MailCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    session = SessionState{};
    copy_text(session.boot_dir, "C:\\");
    session.local_logon = 1;
    session.expert_mode = 1;
    init_tables(0);
    add(0, "SAM", "SYSOP", 10);
    add(1, "MARY", "JONES", 5);
    settings.user_count = 2;
    settings.sysop_level = 10;
    session.user_index = 1;
    platform::set_clock(&clock_);
  }
  void TearDown() override {
    // The stop request outlives the test that made it, so it is cleared here or the next test
    // would begin with it pending.
    platform::clear_stop_request();
    platform::set_clock(nullptr);
  }
  // The mailbox name is built last because it comes from the names just copied: MARY JONES gets
  // MARYJONE, and her mail is in MARYJONE.QX.
  void add(int i, const char* first, const char* last, int level) {
    UserAccount& u = settings.users[static_cast<std::size_t>(i)];
    copy_text(u.first_name, first);
    copy_text(u.last_name, last);
    u.security_level = static_cast<int16_t>(level);
    build_mailbox_name(u);
  }
  // Runs f and returns what it wrote to standard output. GoogleTest allows one capture at a time,
  // so calls must not be nested.
  template <typename F>
  std::string output_of(F f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
  }
  static bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
  TempDrive drive_;
  platform::FakeClock clock_;
};

// The pause belongs to the notices: with nothing to announce, the caller is not stopped for a key.
TEST_F(MailCommands, NoFilesNoNoticeAndNoPause) {
  drive_.write("COMMENTS.QX", message_a);  // not for a caller below the operator's level
  const std::string out = output_of(announce_mail);
  EXPECT_FALSE(has(out, "mail waiting"));
  EXPECT_FALSE(has(out, "Public mail"));
  EXPECT_FALSE(has(out, "SysOp Comments"));
  EXPECT_FALSE(has(out, "Press <ENTER>"));
}

TEST_F(MailCommands, NoticesByFile) {
  drive_.write("MARYJONE.QX", message_a);
  drive_.write("PUBLIC.QX", message_a);
  drive_.write("COMMENTS.QX", message_a);
  std::string out = output_of(announce_mail);
  EXPECT_TRUE(has(out, ">>> You have Personal mail waiting! <<<"));
  EXPECT_TRUE(has(out, "There is Public mail to read"));
  EXPECT_FALSE(has(out, "SysOp Comments"));
  EXPECT_TRUE(has(out, "Press <ENTER> to Continue..."));  // also in expert mode

  // No mail file was written for SAM SYSOP, so the personal notice goes away, while his level of
  // 10 reaches sysop_level and brings up the comments.
  session.user_index = 0;  // the operator
  out = output_of(announce_mail);
  EXPECT_FALSE(has(out, "Personal mail waiting"));
  EXPECT_TRUE(has(out, "There is Public mail to read"));
  EXPECT_TRUE(has(out, "There are SysOp Comments to read"));
}

TEST_F(MailCommands, ReadShowsMessagesWithoutTheirPeriodLines) {
  drive_.write("PUBLIC.QX", message_a);
  // The command reads its choice from the response buffer. With the "U" already behind the "R", it
  // has no need to ask which mail is meant.
  copy_text(session.response, "R U");
  const std::string out = output_of(read_mail);
  EXPECT_TRUE(has(out, "FROM: ADA CALLER on Mon Aug 02 14:05:09 1993"));
  EXPECT_TRUE(has(out, "first message"));
  EXPECT_FALSE(has(out, "\n.\n"));
  EXPECT_FALSE(has(out, "Continue?"));  // no question after the last message
  EXPECT_EQ(drive_.read("PUBLIC.QX"), message_a);  // reading changes nothing
}

TEST_F(MailCommands, ReadWithoutFilesSaysSo) {
  const struct {
    const char* command;
    const char* text;
  } cases[] = {
      {"R P", "Sorry - no personal mail to read. "},
      {"R u", "Sorry - no public mail to read. "},
  };
  for (const auto& c : cases) {
    copy_text(session.response, c.command);
    EXPECT_TRUE(has(output_of(read_mail), c.text)) << c.command;
  }
  // Comments are open only from the operator's level up, so the caller at index 1 would be refused
  // before the missing file mattered.
  session.user_index = 0;
  copy_text(session.response, "R C");
  EXPECT_TRUE(has(output_of(read_mail), "Sorry - no comments to the SysOp to read. "));
}

TEST_F(MailCommands, CommentsNeedTheOperatorsLevel) {
  drive_.write("COMMENTS.QX", message_a);
  copy_text(session.response, "R C");
  std::string out = output_of(read_mail);
  EXPECT_TRUE(has(out, "Sorry - Insufficient security level for SysOp function."));
  EXPECT_FALSE(has(out, "first message"));
  // Expert mode is switched off because the pause after the refusal is expected below.
  session.expert_mode = 0;
  copy_text(session.response, "K C");
  out = output_of(kill_mail);
  EXPECT_TRUE(has(out, "Sorry - Insufficient security level for SysOp function."));
  EXPECT_TRUE(has(out, "Press <ENTER> to Continue..."));
  // The refused command must also leave the file where it is.
  EXPECT_TRUE(drive_.exists("COMMENTS.QX"));
}

// No stop is requested here, so the test counts on kill_mail finishing without a question when
// there is no file.
TEST_F(MailCommands, KillWithNothingToDelete) {
  copy_text(session.response, "K P");
  EXPECT_TRUE(has(output_of(kill_mail), "No Personal mail to delete."));
  session.user_index = 0;
  copy_text(session.response, "K U");
  EXPECT_TRUE(has(output_of(kill_mail), "No Public messages to delete."));
  copy_text(session.response, "K C");
  EXPECT_TRUE(has(output_of(kill_mail), "No SysOp Comments to delete."));
}

TEST_F(MailCommands, KillKeepsTheFileWithoutYes) {
  drive_.write("MARYJONE.QX", message_a);
  copy_text(session.response, "K P");
  // The request has to come before the command, which would otherwise wait for someone to answer
  // its question.
  platform::request_stop();  // the console answer comes back empty
  const std::string out = output_of(kill_mail);
  EXPECT_TRUE(has(out, "Ready to delete ALL of your Personal mail.  Continue ([Y]/{N}) ? : "));
  EXPECT_FALSE(has(out, "Mail deleted"));
  // An empty answer brings neither of the two result messages, so the file's content is what shows
  // that nothing was deleted.
  EXPECT_FALSE(has(out, "Mail not deleted"));
  EXPECT_EQ(drive_.read("MARYJONE.QX"), message_a);
}

TEST_F(MailCommands, UnusableMailboxIsRefused) {
  // Replaces the name that SetUp built. ".." stands for the parent directory in a path, so it
  // cannot serve as a file name: reading and deleting must both say so, and announce_mail must not
  // report personal mail.
  copy_text(settings.users[1].mailbox_name, "..");
  drive_.write("..QX", message_a);
  copy_text(session.response, "R P");
  EXPECT_TRUE(has(output_of(read_mail), "this mailbox name cannot be used as a file name"));
  copy_text(session.response, "K P");
  EXPECT_TRUE(has(output_of(kill_mail), "this mailbox name cannot be used as a file name"));
  EXPECT_FALSE(has(output_of(announce_mail), "Personal mail waiting"));
}

}  // namespace
