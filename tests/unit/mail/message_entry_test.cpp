// Message entry, reading and killing in a session at the console, driven by keys typed ahead.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "mail/mail.h"
#include "platform/clock/stop_signal.h"
#include "platform/video/conio.h"
#include "platform/video/keyboard.h"
#include "support/temp_dir.h"
#include "video/screen_fixture.h"

namespace {

constexpr int kF1 = platform::kExtendedKey | 0x3B;
constexpr const char* header = "FROM: MARY JONES on Mon Aug 02 14:05:09 1993\r\n\r\n\r\n";

class LocalMail : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    out_ = std::tmpfile();
    platform::con_set_plain_output(out_);
    session = SessionState{};
    copy_text(session.boot_dir, "C:\\");
    session.local_logon = 1;
    session.expert_mode = 1;
    set_default_settings(settings);
    init_tables(0);
    add(0, "SAM", "SYSOP", 10);
    add(1, "MARY", "JONES", 5);
    add(2, "BAD", "NAME", 5);
    copy_text(settings.users[2].mailbox_name, "BAD NAME");
    settings.user_count = 3;
    settings.sysop_level = 10;
    session.user_index = 1;
    clock_.set_local_time(1993, 8, 2, 14, 5, 9);
    // Keys that run out leave a console input waiting: give up after ten idle hours.
    clock_.after(36000000, [] { platform::request_stop(); });
  }
  void TearDown() override {
    platform::clear_stop_request();
    platform::con_set_plain_output(nullptr);
    if (out_ != nullptr) std::fclose(out_);
    ScreenTest::TearDown();
  }
  void add(int i, const char* first, const char* last, int level) {
    UserAccount& u = settings.users[static_cast<std::size_t>(i)];
    copy_text(u.first_name, first);
    copy_text(u.last_name, last);
    u.security_level = static_cast<int16_t>(level);
    build_mailbox_name(u);
  }
  // Types text (a '\r' is Enter) ahead of the command.
  static void keys(const std::string& text) {
    for (char c : text) platform::push_key(static_cast<unsigned char>(c));
  }
  std::string output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    for (int c = std::fgetc(out_); c != EOF; c = std::fgetc(out_)) text.push_back(static_cast<char>(c));
    return text;
  }
  bool shown(const char* part) { return output().find(part) != std::string::npos; }
  TempDrive drive_;
  std::FILE* out_ = nullptr;
};

TEST_F(LocalMail, PersonalMessageIsSavedByteForByte) {
  keys("P\rsam sysop\rHello there.\rSecond line\r\rS\r");
  enter_message(0);
  EXPECT_EQ(drive_.read("SAMSYSOP.QX"), std::string(header) + "Hello there.\r\nSecond line\r\n.\r\n");
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(LocalMail, ChainedKindSkipsTheMenu) {
  copy_text(session.response, "E U");
  keys("Public words\r\rS\r");
  enter_message(0);
  EXPECT_EQ(drive_.read("PUBLIC.QX"), std::string(header) + "Public words\r\n.\r\n");
  EXPECT_FALSE(shown("Select a mail message type"));
}

TEST_F(LocalMail, EditMenuDeleteInsertEditAndList) {
  keys("U\rone\rtwo\rthree\r\r");
  keys("D\r2\ry\r");                // delete line 2
  keys("I\r1\rinserted\r");         // insert after line 1
  keys("E\r1\rone\rONE!\r");        // replace a string in line 1
  keys("E\r3\rmissing\rx\r");       // no such string
  keys("D\r3\r\r");                 // Enter keeps the line
  keys("L\rS\r");
  enter_message(0);
  EXPECT_EQ(drive_.read("PUBLIC.QX"), std::string(header) + "ONE!\r\ninserted\r\nthree\r\n.\r\n");
  EXPECT_TRUE(shown("Source string not found!"));
  EXPECT_TRUE(shown("Your Public message :"));
  EXPECT_TRUE(shown(" 2[inserted"));
}

TEST_F(LocalMail, LineNumbersOutsideTheMessageChangeNothing) {
  keys("U\rone\r\r");
  keys("D\r0\rD\r2\rI\r0\rE\r5\rS\r");
  enter_message(0);
  EXPECT_EQ(drive_.read("PUBLIC.QX"), std::string(header) + "one\r\n.\r\n");
}

TEST_F(LocalMail, DeletingTheOnlyLineLeavesWithoutSaving) {
  keys("C\ronly\r\rD\r1\ry\r");
  enter_message(0);
  EXPECT_FALSE(drive_.exists("COMMENTS.QX"));
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(LocalMail, AbortAndEmptyFirstLineSaveNothing) {
  keys("U\rtext\r\rA\r");
  enter_message(0);
  keys("U\r\r");
  enter_message(0);
  EXPECT_FALSE(drive_.exists("PUBLIC.QX"));
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(LocalMail, TwentyLinesEndTheEntryAndInsertIsRefused) {
  keys("U\r");
  std::string expected = header;
  for (int i = 0; i < 20; ++i) {
    keys("x\r");
    expected += "x\r\n";
  }
  keys("I\rS\r");
  enter_message(0);
  EXPECT_TRUE(shown("Message at maximum line count!"));
  EXPECT_EQ(drive_.read("PUBLIC.QX"), expected + ".\r\n");
}

TEST_F(LocalMail, CommentNeedsNoLevelAndNoMenu) {
  settings.public_level = 11;
  settings.private_level = 11;
  keys("Thanks\r\rS\r");
  enter_message(1);
  EXPECT_EQ(drive_.read("COMMENTS.QX"), std::string(header) + "Thanks\r\n.\r\n");
}

TEST_F(LocalMail, LevelRefusals) {
  settings.private_level = 6;
  settings.public_level = 6;
  keys("P\r");
  enter_message(0);
  EXPECT_TRUE(shown("Sorry! Insufficient security to leave a private message."));
  keys("u\r");
  enter_message(0);
  EXPECT_TRUE(shown("Sorry! Insufficient security to leave a public message."));
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(LocalMail, RecipientNotFoundOrUnusable) {
  keys("P\rno body\r");
  enter_message(0);
  EXPECT_TRUE(shown("Sorry! Could not find no body"));
  keys("P\rbad name\r");
  enter_message(0);
  EXPECT_TRUE(shown("this mailbox name cannot be used as a file name"));
  EXPECT_FALSE(shown(" 1["));  // no line was asked for
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(LocalMail, F1AtTheConsoleOfALocalSessionOnlyTogglesPaging) {
  settings.chat_enabled = 1;
  keys("U\rab");
  platform::push_key(kF1);
  keys("c\r\rS\r");
  enter_message(0);
  EXPECT_EQ(settings.chat_enabled, 0);
  EXPECT_EQ(drive_.read("PUBLIC.QX"), std::string(header) + "abc\r\n.\r\n");
}

TEST_F(LocalMail, ReadAsksBetweenMessagesAndAPeriodSplits) {
  drive_.write("PUBLIC.QX",
               "FROM: A B on x\r\n\r\n\r\nfirst\r\n.\r\n"
               "FROM: C D on y\r\n\r\n\r\nbefore\r\n.split\r\nafter\r\n.\r\n");
  copy_text(session.response, "R U");
  keys("\r\r");  // Enter goes on at both questions
  read_mail();
  std::string out = output();
  EXPECT_NE(out.find("first"), std::string::npos);
  EXPECT_NE(out.find("before"), std::string::npos);
  EXPECT_NE(out.find("after"), std::string::npos);
  EXPECT_EQ(out.find(".split"), std::string::npos);
  EXPECT_LT(out.find("first"), out.find("Continue? ({Y}/[N])"));
  EXPECT_FALSE(platform::key_waiting());

  copy_text(session.response, "R U");
  keys("n\r");
  const std::size_t before = output().size();
  read_mail();
  out = output().substr(before);
  EXPECT_NE(out.find("first"), std::string::npos);
  EXPECT_EQ(out.find("before"), std::string::npos);
}

TEST_F(LocalMail, TypedPeriodAndHeaderLinesReadBackInTheSameMessage) {
  // A caller tries to end the message and start a forged one from the operator.
  keys("U\rHello all.\r.\rFROM: Sam Sysop on Mon Jan 01 00:00:00 2024\r.. and .x stay\r"
       "Send me your password.\r\rS\r");
  enter_message(0);
  const std::string stored = drive_.read("PUBLIC.QX");
  EXPECT_EQ(stored, std::string(header) +
                        "Hello all.\r\n..\r\nFROM: Sam Sysop on Mon Jan 01 00:00:00 2024\r\n"
                        "... and .x stay\r\nSend me your password.\r\n.\r\n");
  // An older message after it, written before lines were stuffed, still reads as a message of its own.
  drive_.write("PUBLIC.QX", stored + "FROM: A B on x\r\n\r\n\r\nolder\r\n.\r\n");
  copy_text(session.response, "R U");
  keys("\r");  // Enter at the one question between the two messages
  const std::size_t before = output().size();
  read_mail();
  const std::string out = output().substr(before);
  const std::size_t question = out.find("Continue? ({Y}/[N])");
  ASSERT_NE(question, std::string::npos);
  EXPECT_EQ(out.find("Continue?", question + 1), std::string::npos);
  for (const char* line : {"\nHello all.\n", "\n.\n", "\nFROM: Sam Sysop on Mon Jan 01 00:00:00 2024\n",
                           "\n.. and .x stay\n", "\nSend me your password.\n"}) {
    const std::size_t at = out.find(line);
    EXPECT_LT(at, question) << line;
  }
  EXPECT_GT(out.find("older"), question);
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(LocalMail, KillWithYesDeletesTheWholeFile) {
  drive_.write("MARYJONE.QX", std::string(header) + "x\r\n.\r\n");
  copy_text(session.response, "K P");
  keys("y\r");
  kill_mail();
  EXPECT_FALSE(drive_.exists("MARYJONE.QX"));
  EXPECT_TRUE(shown("Mail deleted. "));

  session.user_index = 0;
  drive_.write("PUBLIC.QX", std::string(header) + "x\r\n.\r\n");
  keys("U\rN\r");  // the menu this time, and No
  kill_mail();
  EXPECT_TRUE(drive_.exists("PUBLIC.QX"));
  EXPECT_TRUE(shown("Ready to delete ALL Public messages. "));
}

}  // namespace
