// The line editor, the page and the chat in a remote session on a script line: what the caller
// receives, the idle time-outs and the carrier, on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "chat/operator_chat.h"
#include "config/tables.h"
#include "config/text.h"
#include "mail/mail.h"
#include "platform/line/line.h"
#include "platform/video/conio.h"
#include "platform/video/keyboard.h"
#include "serial/script_fixture.h"

namespace {

// Runs the editor, page and chat against a scripted line. A test schedules the caller's text and
// the operator's keys on the fake clock first; the call under test then meets them as its waiting
// moves the time on.
class RemoteSession : public ScriptPortTest {
 protected:
  // Keys left by an earlier test would count as the operator's, so they are cleared before
  // anything reads the keyboard.
  void SetUp() override {
    ScriptPortTest::SetUp();
    platform::con_set_plain_output(nullptr);
    platform::clear_keys();
    init_tables(0);
    UserAccount& u = settings.users[0];
    copy_text(u.first_name, "MARY");
    copy_text(u.last_name, "JONES");
    build_mailbox_name(u);
    settings.user_count = 1;
    settings.use_carrier_detect = 0;
    session.user_index = 0;
    session.local_logon = 0;
    session.expert_mode = 1;
    open_port();
    line->set_status(platform::msr_dcd | platform::msr_dsr | platform::msr_cts);
    // Throws away what opening the port may have sent, so that a test can compare the caller's
    // output exactly.
    line->take_sent();
  }
  void TearDown() override {
    platform::clear_keys();
    platform::con_set_plain_output(stdout);
    ScriptPortTest::TearDown();
  }
  // The caller types text at the given time from now.
  void caller_at(int64_t after_ms, const std::string& text) {
    // The text is captured by value because the callback runs long after the argument is gone.
    clock.after(after_ms, [this, text] { line->inject(text); });
  }
  static int count(const std::string& text, char c) {
    return static_cast<int>(std::count(text.begin(), text.end(), c));
  }
};

TEST_F(RemoteSession, EditorEchoesAndErasesForTheCaller) {
  for (auto& l : session.msg_lines) clear_buffer(msg_line_size, l);
  caller_at(100, "helx\blo\r\r");
  EXPECT_EQ(edit_message_text(70, 60000), 0);
  EXPECT_STREQ(session.msg_lines[0], "hello");
  EXPECT_EQ(line->take_sent(), " 1[helx\b \blo\r\n 2[\r\n");
}

// The 'c' at 59 s comes just inside the minute begun by "ab" and restarts it, so the end falls at
// about 119 s. A minute counted from the start would end near 60 s and fail the lower bound.
TEST_F(RemoteSession, EditorGivesUpAfterAnIdleMinute) {
  for (auto& l : session.msg_lines) clear_buffer(msg_line_size, l);
  caller_at(100, "ab");
  caller_at(59000, "c");  // every character starts the minute again
  const int64_t start = now();
  EXPECT_EQ(edit_message_text(70, 60000), -1);
  EXPECT_GE(now() - start, 59000 + 60000);
  EXPECT_LT(now() - start, 59000 + 62000);
  EXPECT_EQ(line->take_sent(), " 1[abc\r\n\a");
}

// Only DCD falls at 5 s while DSR and CTS stay up. The 10 s limit shows that the carrier ended the
// entry, as the idle minute would run to about 60 s.
TEST_F(RemoteSession, EditorStopsWhenTheCarrierDrops) {
  settings.use_carrier_detect = 1;
  for (auto& l : session.msg_lines) clear_buffer(msg_line_size, l);
  caller_at(100, "ab");
  clock.after(5000, [this] { line->set_status(platform::msr_dsr | platform::msr_cts); });
  const int64_t start = now();
  EXPECT_EQ(edit_message_text(70, 60000), -1);
  EXPECT_LT(now() - start, 10000);
  EXPECT_EQ(session.carrier_present, 0);
}

// Fifteen rings in 30 seconds make one every two seconds; the upper bound leaves two seconds of
// slack.
TEST_F(RemoteSession, PageRingsFifteenTimesWhenNobodyAnswers) {
  settings.chat_enabled = 1;
  const int64_t start = now();
  page_operator();
  EXPECT_EQ(count(line->take_sent(), '\a'), 15);
  EXPECT_GE(now() - start, 30000);
  EXPECT_LT(now() - start, 32000);
}

// Rings at the start and at 2 s come before the key at 3 s, hence two. The empty port afterwards
// shows that 'q' is not left over as input for the next prompt.
TEST_F(RemoteSession, CallersKeyCancelsThePageAndIsConsumed) {
  settings.chat_enabled = 1;
  caller_at(3000, "q");
  page_operator();
  const std::string sent = line->take_sent();
  EXPECT_EQ(count(sent, '\a'), 2);
  EXPECT_NE(sent.find("\tPaging operator for 30 seconds. Press any key to cancel."), std::string::npos);
  EXPECT_EQ(serial_get(session.port), -1);
}

// Both sides type into one shared line: "ab" from the caller, 'X' from the operator at 200 ms,
// then "c" and Enter, giving "abXc". F1 at 400 ms ends the chat.
TEST_F(RemoteSession, ChatTextFromBothSidesInterleaves) {
  caller_at(100, "ab");
  clock.after(200, [] { platform::push_key('X'); });
  caller_at(300, "c\r");
  clock.after(400, [] { platform::push_key(platform::kExtendedKey | 0x3B); });
  operator_chat();
  const std::string sent = line->take_sent();
  EXPECT_NE(sent.find("        SysOp Chat Active\r\n\r\nabXc\r\n\r\n\r\n        SysOp Chat Ended"), std::string::npos)
      << sent;
}

// 59 letters, a blank and 15 more letters fill exactly 75 columns. The following 'x' would be the
// 76th, so the last word is rubbed out with 15 erasures and written again on the next line, where
// "xy" joins it.
TEST_F(RemoteSession, ChatWrapsAtSeventyFiveForTheCaller) {
  const std::string first = std::string(59, 'a') + " " + std::string(15, 'w');
  caller_at(100, first + "xy\r");
  clock.after(500, [] { platform::push_key(platform::kExtendedKey | 0x3B); });
  operator_chat();
  std::string erase;
  for (int i = 0; i < 15; ++i) erase += "\b \b";
  const std::string sent = line->take_sent();
  EXPECT_NE(sent.find(first + erase + "\r\n" + std::string(15, 'w') + "xy\r\n"), std::string::npos) << sent;
}

// The hour since "early" has passed when "late" arrives, yet the line may still be finished as
// "later". The chat ends at its Enter, before "unread" comes a second later. No F1 is queued, so
// only the idle time can end it.
TEST_F(RemoteSession, IdleHourEndsTheChatAtTheNextLine) {
  caller_at(1000, "early\r");
  caller_at(1000 + 3600000 + 5000, "late");
  caller_at(1000 + 3600000 + 6000, "r\r");
  caller_at(1000 + 3600000 + 7000, "unread");
  operator_chat();
  const std::string sent = line->take_sent();
  EXPECT_NE(sent.find("early\r\nlater\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("SysOp Chat Ended"), std::string::npos);
  EXPECT_EQ(sent.find("unread"), std::string::npos);
}

}  // namespace
