/*
 * Covers the lowest layer of caller input and output: splitting a line into words, reading an
 * edited line with echo, and sending text. Keys from the line and from the console are queued with
 * arrival times on a simulated clock, and the tests compare the buffer, the result and the exact
 * bytes sent. In a local session nothing may go to the line.
 */
#include "modem/session_io.h"

#include <gtest/gtest.h>

#include "support/session_harness.h"

namespace {

TEST(NextWord, SplitsAtEveryNonAlphanumeric) {
  char word[16];
  // The result is where the next word starts: "John" fills positions 2 to 5 and "Smith" starts at
  // 8. It is 0 when no further word follows, so a caller that loops must stop at 0 or it would
  // begin again.
  int pos = next_word(word, sizeof word, "  John  Smith ", 0);
  EXPECT_STREQ(word, "John");
  EXPECT_EQ(pos, 8);
  pos = next_word(word, sizeof word, "  John  Smith ", pos);
  EXPECT_STREQ(word, "Smith");
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(next_word(word, sizeof word, "John,Smith", 0), 5);
  EXPECT_STREQ(word, "John");
  EXPECT_EQ(next_word(word, sizeof word, " ,;. ", 0), 0);
  EXPECT_STREQ(word, "");
  EXPECT_EQ(next_word(word, sizeof word, "", 0), 0);
  char small[4];
  // Only three characters and the ending NUL fit, but the rest of the long word is skipped as
  // well, so the result still points at "Lee" in position 12.
  EXPECT_EQ(next_word(small, sizeof small, "Christopher Lee", 0), 12);
  EXPECT_STREQ(small, "Chr");
}

struct LineCase {
  const char* name;
  int size;
  int echo;
  // A std::string with a given length can carry the NUL of the "CR NUL" case, which a plain C
  // string would cut off.
  std::string typed;
  int result;
  std::string buffer;
  std::string sent;
};

TEST(InputLine, EditsEchoesAndEnds) {
  // On a full line a further character replaces the last one: "abcd" at size 3 leaves "abd" and
  // sends a backspace before the d. In the logon modes masking starts at the separator after the
  // last name, so " ada" and ", pw" both show as four stars. Literals such as "\x7f" "c" are split
  // because the hex escape would otherwise take in the next letter.
  const LineCase cases[] = {
      {"plain", 10, echo_plain, "abc\r", 0, "abc", "abc\r\n"},
      {"masked", 9, echo_masked, "pw\r", 0, "pw", "**\r\n"},
      {"off", 1, echo_off, "x\r", 0, "x", "\r\n"},
      {"backspace", 10, echo_plain, "ab\bc\r", 0, "ac", "ab\b \bc\r\n"},
      {"backspace at start", 10, echo_plain, "\b\r", 0, "", " \b\r\n"},
      {"size one replaced", 1, echo_plain, "ab\r", 0, "b", "a\bb\r\n"},
      {"exactly full", 3, echo_plain, "abc\r", 0, "abc", "abc\r\n"},
      {"full overwrites last", 3, echo_plain, "abcd\r", 0, "abd", "abc\bd\r\n"},
      {"ignored bytes", 10, echo_plain, "a\x1b\t\xe9\x01" "b\r", 0, "ab", "ab\r\n"},
      {"DEL erases", 10, echo_plain, "ab\x7f" "c\r", 0, "ac", "ab\b \bc\r\n"},
      {"DEL on full line", 3, echo_plain, "abc\x7f\r", 0, "ab", "abc\b \b\r\n"},
      {"lone LF", 10, echo_plain, "ab\n", 0, "ab", "ab\r\n"},
      {"CR LF", 10, echo_plain, "ab\r\n", 0, "ab", "ab\r\n"},
      {"CR NUL", 10, echo_plain, std::string("ab\r\0", 4), 0, "ab", "ab\r\n"},
      {"one-line logon", 60, echo_names_then_masked, "Ada Lovelace ada\r", 0, "Ada Lovelace ada",
       "Ada Lovelace****\r\n"},
      {"names corrected", 60, echo_names_then_masked, "Ada Lx\bovelace, pw\r", 0, "Ada Lovelace, pw",
       "Ada Lx\b \bovelace****\r\n"},
      {"names only", 60, echo_names_then_masked, "  Ada  Lovelace\r", 0, "  Ada  Lovelace",
       "  Ada  Lovelace\r\n"},
      {"last name line", 60, echo_name_then_masked, "Lovelace ada\r", 0, "Lovelace ada",
       "Lovelace****\r\n"},
      {"backspace on full line", 3, echo_plain, "abc\b\r", 0, "ab", "abc\b \b\r\n"},
  };
  for (const auto& c : cases) {
    SessionHarness h;
    h.type(c.typed);
    // The size passed to input_line() leaves out the ending NUL, so a buffer needs one byte more
    // than that; the largest size here is 60.
    char buffer[80];
    EXPECT_EQ(input_line(c.size, buffer, c.echo, 60000), c.result) << c.name;
    EXPECT_EQ(std::string(buffer), c.buffer) << c.name;
    EXPECT_EQ(h.sent(), c.sent) << c.name;
  }
}

TEST(InputLine, TimesOutFromTheLastKey) {
  SessionHarness h;
  const int64_t start = h.clock.monotonic_ms();
  h.type("a", 50000);
  h.type("\x1b", 100000);  // ignored, but still a key
  char buffer[10];
  // The last key comes at 100000 ms, so the 60000 ms run out at 160000. What was typed stays in
  // the buffer.
  EXPECT_EQ(input_line(5, buffer, echo_plain, 60000), -1);
  EXPECT_STREQ(buffer, "a");
  const int64_t took = h.clock.monotonic_ms() - start;
  EXPECT_GE(took, 160000);
  EXPECT_LE(took, 161100);
  EXPECT_EQ(h.sent(), "a\r\n");
}

TEST(InputLine, CarrierLossReturnsAtOnceWithoutLineEnd) {
  SessionHarness h;
  settings.use_carrier_detect = 1;
  h.type("ab", 10);
  h.drop_carrier(5000);
  char buffer[10];
  EXPECT_EQ(input_line(5, buffer, echo_plain, 60000), -1);
  EXPECT_EQ(session.carrier_present, 0);
  // The harness clock starts at 1000000. The loss at 5000 ms must end the read well before the 60
  // s time-out.
  EXPECT_LT(h.clock.monotonic_ms() - 1000000, 10000);
  EXPECT_EQ(h.sent(), "ab");
}

TEST(InputLine, CarrierIsNotWatchedWithoutTheSetting) {
  SessionHarness h;
  h.drop_carrier(10);
  char buffer[10];
  // The lost carrier goes unnoticed, so the read lasts its full second and sends the line end of a
  // time-out.
  EXPECT_EQ(input_line(5, buffer, echo_plain, 1000), -1);
  EXPECT_EQ(h.sent(), "\r\n");
}

TEST(InputLine, ConsoleKeysTypeIntoARemoteLine) {
  SessionHarness h;
  h.key('h', 10);
  h.type("i", 20);
  h.key(13, 30);
  char buffer[10];
  EXPECT_EQ(input_line(5, buffer, echo_plain, 60000), 0);
  EXPECT_STREQ(buffer, "hi");
  EXPECT_EQ(h.sent(), "hi\r\n");
}

TEST(InputLine, F1InALocalSessionTogglesChat) {
  SessionHarness h(true);
  settings.chat_enabled = 1;
  h.key(platform::kExtendedKey | 0x3B, 10);
  h.key('x', 20);
  h.key(13, 30);
  char buffer[10];
  EXPECT_EQ(input_line(5, buffer, echo_plain, 60000), 0);
  EXPECT_STREQ(buffer, "x");
  // F1 flips the setting and is not stored as a character.
  EXPECT_EQ(settings.chat_enabled, 0);
  EXPECT_EQ(h.sent(), "");
}

TEST(InputLocalLine, BackspaceAndDelErase) {
  SessionHarness h(true);
  int at = 10;
  // Traced: "ab", DEL leaves "a", then "acd", backspace leaves "ac", then "ace". int{} gives the
  // list a single element type.
  for (int key : {int{'a'}, int{'b'}, 0x7F, int{'c'}, int{'d'}, 8, int{'e'}, 13}) h.key(key, at += 10);
  char buffer[10];
  input_local_line(9, buffer, 1);
  EXPECT_STREQ(buffer, "ace");
  EXPECT_EQ(h.sent(), "");
}

TEST(Output, PrintTextAndNewLines) {
  SessionHarness h;
  print_text("\tHello");
  new_lines(2, 1);
  EXPECT_EQ(h.sent(), "\tHello\r\n\r\n\a");
  session.local_logon = 1;
  print_text("local only");
  new_lines(1, 1);
  EXPECT_EQ(h.sent(), "");
}

}  // namespace
