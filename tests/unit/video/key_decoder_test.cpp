#include "platform/video/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video/keyboard.h"

using namespace platform;

namespace {

constexpr int X = kExtendedKey;

// Feeds the bytes in one burst, then lets the escape delay pass.
std::vector<int> decode(const std::string& bytes) {
  KeyDecoder d;
  for (char ch : bytes) d.add(static_cast<uint8_t>(ch));
  d.idle(KeyDecoder::kEscapeDelayMs);
  return d.take();
}

struct Case {
  const char* terminal;
  std::string bytes;
  std::vector<int> keys;
};

}  // namespace

TEST(KeyDecoder, RealTerminalSequences) {
  const std::vector<Case> cases = {
      // Plain keys.
      {"any", "a", {'a'}},
      {"any", "\r", {13}},
      {"any", "\n", {13}},
      {"any", "\x7f", {8}},
      {"any", "\b", {8}},
      {"any", "\t", {9}},
      {"any", "\x03", {3}},
      {"any", "\x1b", {27}},
      {"any", "\x1b\x1b", {27, 27}},
      // xterm, tmux and screen: SS3 F1-F4, CSI F5-F12.
      {"xterm", "\x1bOP", {X | 0x3B}},
      {"xterm", "\x1bOQ", {X | 0x3C}},
      {"xterm", "\x1bOR", {X | 0x3D}},
      {"xterm", "\x1bOS", {X | 0x3E}},
      {"xterm", "\x1b[15~", {X | 0x3F}},
      {"xterm", "\x1b[17~", {X | 0x40}},
      {"xterm", "\x1b[18~", {X | 0x41}},
      {"xterm", "\x1b[19~", {X | 0x42}},
      {"xterm", "\x1b[20~", {X | 0x43}},
      {"xterm", "\x1b[21~", {X | 0x44}},
      {"xterm", "\x1b[23~", {X | 0x85}},
      {"xterm", "\x1b[24~", {X | 0x86}},
      {"xterm", "\x1b[1;2P", {X | 0x54}},   // Shift-F1
      {"xterm", "\x1b[1;5Q", {X | 0x5F}},   // Ctrl-F2
      {"xterm", "\x1b[1;3S", {X | 0x6B}},   // Alt-F4
      {"xterm", "\x1b[15;2~", {X | 0x58}},  // Shift-F5
      {"xterm", "\x1b[21;5~", {X | 0x67}},  // Ctrl-F10
      {"xterm", "\x1bO2P", {X | 0x54}},     // old xterm Shift-F1
      {"xterm", "\x1b[A", {X | 0x48}},
      {"xterm", "\x1b[B", {X | 0x50}},
      {"xterm", "\x1b[C", {X | 0x4D}},
      {"xterm", "\x1b[D", {X | 0x4B}},
      {"xterm", "\x1bOA", {X | 0x48}},
      {"xterm", "\x1b[H", {X | 0x47}},
      {"xterm", "\x1b[F", {X | 0x4F}},
      {"xterm", "\x1b[1;5D", {X | 0x73}},  // Ctrl-Left
      {"xterm", "\x1b[1;3A", {X | 0x98}},  // Alt-Up
      {"xterm", "\x1b[2~", {X | 0x52}},
      {"xterm", "\x1b[3~", {X | 0x53}},
      {"xterm", "\x1b[5~", {X | 0x49}},
      {"xterm", "\x1b[6~", {X | 0x51}},
      {"xterm", "\x1b[Z", {X | 0x0F}},
      {"xterm", "\x1bOM", {13}},  // keypad Enter
      {"xterm", "\x1bOq", {'1'}},
      // tmux's own Home and End.
      {"tmux", "\x1b[1~", {X | 0x47}},
      {"tmux", "\x1b[4~", {X | 0x4F}},
      // Linux console: F1-F5 as ESC [ [ A-E, F6-F10 as xterm.
      {"linux", "\x1b[[A", {X | 0x3B}},
      {"linux", "\x1b[[B", {X | 0x3C}},
      {"linux", "\x1b[[C", {X | 0x3D}},
      {"linux", "\x1b[[D", {X | 0x3E}},
      {"linux", "\x1b[[E", {X | 0x3F}},
      {"linux", "\x1b[17~", {X | 0x40}},
      {"linux", "\x1b[21~", {X | 0x44}},
      // rxvt and VT220 F1-F4.
      {"rxvt", "\x1b[11~", {X | 0x3B}},
      {"rxvt", "\x1b[14~", {X | 0x3E}},
      {"rxvt", "\x1b[7~", {X | 0x47}},
      {"rxvt", "\x1b[8~", {X | 0x4F}},
      // Alt letters and digits (ESC prefix): Alt-C is 0x2E.
      {"any", "\x1b" "c", {X | 0x2E}},
      {"any", "\x1b" "C", {X | 0x2E}},
      {"any", "\x1bq", {X | 0x10}},
      {"any", "\x1bz", {X | 0x2C}},
      {"any", "\x1bm", {X | 0x32}},
      {"any", "\x1b" "1", {X | 0x78}},
      {"any", "\x1b" "0", {X | 0x81}},
      {"any", "\x1b\x7f", {X | 0x0E}},
      // Incomplete or unknown: given up after the delay.
      {"any", "\x1bO", {X | 0x18}},  // Alt-O
      {"any", "\x1b[", {27, '['}},
      {"any", "\x1b[15", {}},
      {"any", "\x1b[?1;2c", {}},   // a device attributes answer is not a key
      {"any", "\x1b[I", {}},       // focus in
      {"any", "\x1b[99~", {}},
      {"any", "\x1b!", {27, '!'}},
      // UTF-8 keys that CP437 has.
      {"any", "\xc3\xa9", {0x82}},
      {"any", "\xe2\x82\xac", {}},  // the euro sign is not in CP437
      {"any", "\xc3" "a", {'a'}},   // a cut character is dropped
      {"any", "\x80", {}},
      // Several keys in one read.
      {"any", "ab\x1bOPc\r", {'a', 'b', X | 0x3B, 'c', 13}},
      {"any", "\x1b[A\x1b[B", {X | 0x48, X | 0x50}},
      {"any", "\x1b[1\x1bOP", {X | 0x3B}},  // a cut sequence gives way to the next
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << c.terminal << " sequence of " << c.bytes.size() << " bytes: "
                                       << ::testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheDelay) {
  KeyDecoder d;
  d.add(0x1b);
  EXPECT_TRUE(d.pending());
  d.idle(KeyDecoder::kEscapeDelayMs - 1);
  EXPECT_TRUE(d.take().empty());
  d.idle(KeyDecoder::kEscapeDelayMs);
  EXPECT_EQ(d.take(), std::vector<int>{27});
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
  KeyDecoder d;
  for (char ch : std::string("\x1b[2")) {
    d.add(static_cast<uint8_t>(ch));
    d.idle(KeyDecoder::kEscapeDelayMs / 2);  // a slow link, but within the delay each time
  }
  d.add('1');
  d.add('~');
  EXPECT_EQ(d.take(), std::vector<int>{X | 0x44});
}

TEST(KeyDecoder, EscapeThenLetterAfterTheDelayAreTwoKeys) {
  KeyDecoder d;
  d.add(0x1b);
  d.idle(KeyDecoder::kEscapeDelayMs);
  d.add('c');
  EXPECT_EQ(d.take(), (std::vector<int>{27, 'c'}));
}

TEST(KeyDecoder, EndlessSequenceIsBounded) {
  KeyDecoder d;
  d.add(0x1b);
  d.add('[');
  for (int i = 0; i < 10000; ++i) d.add('1');
  d.add('A');
  d.add('x');
  EXPECT_EQ(d.take(), std::vector<int>{'x'});
}
