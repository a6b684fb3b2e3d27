// The page and the chat as the operator's console sees them: a remote session whose caller stays
// silent, with the operator's keys typed ahead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "chat/operator_chat.h"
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

// The extended-key mark sets F1 apart from the character ';', whose plain code is also 0x3B.
constexpr int kF1 = platform::kExtendedKey | 0x3B;

// Sends the console's output to a temporary file that the tests read back. All keys are queued
// before the call under test, so it finds each one waiting when it asks for input.
class Chat : public ScreenTest {
 protected:
  // The defaults go in before the user and the carrier setting, which would otherwise be
  // overwritten. The session must be remote, because a page in a local session shows nothing.
  void SetUp() override {
    ScreenTest::SetUp();
    out_ = std::tmpfile();
    platform::con_set_plain_output(out_);
    session = SessionState{};
    copy_text(session.boot_dir, "C:\\");
    session.local_logon = 0;
    session.expert_mode = 1;
    set_default_settings(settings);
    settings.use_carrier_detect = 0;
    init_tables(0);
    UserAccount& u = settings.users[0];
    copy_text(u.first_name, "MARY");
    copy_text(u.last_name, "JONES");
    u.security_level = 5;
    build_mailbox_name(u);
    settings.user_count = 1;
    session.user_index = 0;
    // This fixed time reappears in the message header as "Mon Aug 02 14:05:09 1993".
    clock_.set_local_time(1993, 8, 2, 14, 5, 9);
    // Ten hours on the test clock: a call still waiting for a key after the queued ones are used
    // up gets a stop request instead of waiting for good.
    clock_.after(36000000, [] { platform::request_stop(); });
  }
  // The console lets go of the file before it is closed, and a stop request that fired is cleared
  // so that it can't end the next test.
  void TearDown() override {
    platform::clear_stop_request();
    platform::con_set_plain_output(nullptr);
    if (out_ != nullptr) std::fclose(out_);
    ScreenTest::TearDown();
  }
  // The cast keeps a character above 0x7F from turning negative and so setting the bits that mark
  // extended keys.
  static void keys(const std::string& text) {
    for (char c : text) platform::push_key(static_cast<unsigned char>(c));
  }
  // Returns all output since SetUp, not just the new part. Reading to the end leaves the position
  // there, so later output is appended.
  std::string output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    for (int c = std::fgetc(out_); c != EOF; c = std::fgetc(out_)) text.push_back(static_cast<char>(c));
    return text;
  }
  TempDrive drive_;
  std::FILE* out_ = nullptr;
};

TEST_F(Chat, ChatShowsTypedLinesAndEndsWithF1) {
  keys("hello caller\r");
  platform::push_key(kF1);
  operator_chat();
  const std::string out = output();
  const std::size_t active = out.find("        SysOp Chat Active");
  const std::size_t text = out.find("hello caller");
  const std::size_t ended = out.find("        SysOp Chat Ended");
  ASSERT_NE(active, std::string::npos);
  ASSERT_NE(text, std::string::npos);
  ASSERT_NE(ended, std::string::npos);
  EXPECT_LT(active, text);
  EXPECT_LT(text, ended);
  EXPECT_FALSE(platform::key_waiting());
}

// The queue runs in order: 'x' is swallowed by the page, the first F1 opens the chat, "hi" is a
// chat line and the second F1 ends it.
TEST_F(Chat, PageAnsweredWithF1OpensTheChat) {
  settings.chat_enabled = 1;
  keys("x");  // another key is swallowed and the page goes on
  platform::push_key(kF1);
  keys("hi\r");
  platform::push_key(kF1);
  page_operator();
  const std::string out = output();
  EXPECT_NE(out.find("Paging operator for 30 seconds. Press any key to cancel."), std::string::npos);
  EXPECT_NE(out.find("MARY JONES is Paging..."), std::string::npos);
  EXPECT_NE(out.find("SysOp - Press <F1> to initiate Chat, then <F1> to cancel"), std::string::npos);
  EXPECT_NE(out.find("SysOp Chat Active"), std::string::npos);
  EXPECT_NE(out.find("hi"), std::string::npos);
  // Works only while no text shown by the page or the chat contains a small 'x'.
  EXPECT_EQ(out.find("x"), std::string::npos);
  EXPECT_NE(out.find("SysOp Chat Ended"), std::string::npos);
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(Chat, PageRefusedOrSkipped) {
  settings.chat_enabled = 0;
  page_operator();
  EXPECT_NE(output().find("Sorry! Operator is unavailable."), std::string::npos);
  session.local_logon = 1;
  settings.chat_enabled = 1;
  // The refusal above is still in the file, so the local page is judged by the length staying the
  // same.
  const std::size_t before = output().size();
  page_operator();
  EXPECT_EQ(output().size(), before);  // nothing at all in a local session
}

TEST_F(Chat, ChatInsideMessageEntryKeepsTheMessage) {
  keys("U\rab");
  platform::push_key(kF1);
  keys("chat line one\rchat line two\r");
  platform::push_key(kF1);
  keys("c\rdef\r\rS\r");
  enter_message(0);
  EXPECT_EQ(drive_.read("PUBLIC.QX"),
            "FROM: MARY JONES on Mon Aug 02 14:05:09 1993\r\n\r\n\r\nabc\r\ndef\r\n.\r\n");
  // After the chat the line being typed is shown again behind its number.
  const std::string out = output();
  // The search starts behind the end of the chat, since " 1[ab" was already shown once before it.
  const std::size_t ended = out.find("SysOp Chat Ended");
  ASSERT_NE(ended, std::string::npos);
  EXPECT_NE(out.find(" 1[ab", ended), std::string::npos);
}

TEST_F(Chat, ChatAtAnEditMenuPromptKeepsTheMessage) {
  keys("U\rfirst\rsecond\r\r");
  platform::push_key(kF1);  // at the edit menu prompt
  keys("talk\r");
  platform::push_key(kF1);
  keys("S\r");
  enter_message(0);
  EXPECT_EQ(drive_.read("PUBLIC.QX"),
            "FROM: MARY JONES on Mon Aug 02 14:05:09 1993\r\n\r\n\r\nfirst\r\nsecond\r\n.\r\n");
}

}  // namespace
