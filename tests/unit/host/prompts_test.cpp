/*
 * Checks how text files are shown to a caller and how the pauses between pages and messages read
 * their answer. Each test writes a file to the harness drive, queues the keys for the pause and
 * compares what was sent. Answers are queued at 3000 ms because a pause first discards about a
 * second of input, so an earlier key would be lost.
 */
#include "commands/prompts.h"

#include <gtest/gtest.h>

#include "support/session_harness.h"

namespace {

std::string lines(int count, int width = 5) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    out += std::string(static_cast<std::size_t>(width) - n.size(), 'L') + n + "\r\n";
  }
  return out;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DisplayTextFile, MissingFileWritesNothing) {
  SessionHarness h;
  EXPECT_EQ(display_text_file("PELICOVE.BUL", 0), -1);
  EXPECT_EQ(h.sent(), "");
}

TEST(DisplayTextFile, PausesAfterEvery21Lines) {
  SessionHarness h;
  h.drive.write("PELICOVE.BUL", lines(20));
  EXPECT_EQ(display_text_file("PELICOVE.BUL", 0), 0);
  EXPECT_EQ(count(h.sent(), "Press <ENTER>"), 0);

  h.drive.write("PELICOVE.BUL", lines(22));
  h.type("\r", 3000);
  EXPECT_EQ(display_text_file("PELICOVE.BUL", 0), 0);
  const std::string sent = h.sent();
  EXPECT_EQ(count(sent, "Press <ENTER>"), 1);
  EXPECT_LT(sent.find("LLL21\r\n"), sent.find("Press <ENTER>"));
  EXPECT_GT(sent.find("LLL22\r\n"), sent.find("Press <ENTER>"));
  EXPECT_STREQ(session.response, "");
}

TEST(DisplayTextFile, LongLinesAndCtrlZAndBareLineFeeds) {
  SessionHarness h;
  h.drive.write("PELICOVE.WEL", std::string(300, 'x') + "\nsecond\r\nthird\x1aunseen\r\n");
  EXPECT_EQ(display_text_file("PELICOVE.WEL", 0), 0);
  // The line is sent in pieces of 83 characters, as all long texts are.
  const std::string x83(83, 'x');
  // The 300 characters are handled as a block of 255 and a rest of 45, each cut on its own: 3 * 83
  // + 6 = 255, then 45.
  EXPECT_EQ(h.sent(), "\r\n" + x83 + "\r\n" + x83 + "\r\n" + x83 + "\r\n" + std::string(6, 'x') + "\r\n" +
                          std::string(45, 'x') + "\r\nsecond\r\nthird\r\n");
}

TEST(DisplayTextFile, MailModeAsksBetweenMessages) {
  SessionHarness h;
  // A line holding only a dot ends a message and is not sent. Two messages give one question, as
  // none follows the last.
  h.drive.write("PUBLIC.QX", "first\r\n.\r\nsecond\r\n.\r\n");
  h.type("\r", 3000);
  EXPECT_EQ(display_text_file("PUBLIC.QX", 1), 0);
  std::string sent = h.sent();
  EXPECT_EQ(count(sent, "Continue?"), 1);
  EXPECT_NE(sent.find("second"), std::string::npos);
  EXPECT_EQ(sent.find(".\r\n"), std::string::npos);

  h.type("n\r", 3000);
  EXPECT_EQ(display_text_file("PUBLIC.QX", 1), 0);
  sent = h.sent();
  // sent() also empties what it returns; otherwise "second" from the first run would still be
  // found here.
  EXPECT_EQ(sent.find("second"), std::string::npos);
  EXPECT_NE(sent.find("n\r\n\r\n\r\n\r\n\r\n\r\n"), std::string::npos) << sent;
}

TEST(AskContinue, OnlyNStops) {
  const std::pair<const char*, int> cases[] = {{"y\r", 0}, {"Y\r", 0}, {"\r", 0}, {"x\r", 0}, {"N\r", -1}, {"n\r", -1}};
  for (const auto& [typed, result] : cases) {
    SessionHarness h;
    h.type(typed, 3000);
    EXPECT_EQ(ask_continue(), result) << typed;
  }
  SessionHarness h;
  EXPECT_EQ(ask_continue(), -1);  // a time-out counts as N
}

TEST(PressEnter, DiscardsWhatWasTypedBeforeAndEndsOnTimeOut) {
  SessionHarness h;
  h.type("junk", 10);
  const int64_t start = h.clock.monotonic_ms();
  press_enter(60000);
  // One second of discarding, which swallows "junk", plus the full 60 s wait.
  EXPECT_GE(h.clock.monotonic_ms() - start, 61000);
  EXPECT_EQ(h.sent(), "\t\tPress <ENTER> to Continue...\r\n\r\n");
}

}  // namespace
