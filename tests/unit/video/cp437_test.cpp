/*
 * Checks the CP437 mapping in both directions and the UTF-8 encoder against fixed glyphs and
 * bytes, without needing a screen.
 */
#include "platform/video/cp437.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Cp437, GlyphsOfTheScreen) {
  struct Row {
    uint8_t byte;
    char32_t unicode;
  };
  for (const Row& r : {Row{0x00, U' '}, Row{0x01, U'☺'}, Row{0x10, U'►'}, Row{0x41, U'A'}, Row{0x7F, U'⌂'},
                       Row{0x82, U'é'}, Row{0xB0, U'░'}, Row{0xB3, U'│'}, Row{0xC9, U'╔'}, Row{0xCD, U'═'},
                       Row{0xDB, U'█'}, Row{0xDF, U'▀'}, Row{0xE1, U'ß'}, Row{0xFE, U'■'}, Row{0xFF, U'\u00A0'}}) {
    EXPECT_EQ(cp437_to_unicode(r.byte), r.unicode) << int(r.byte);
  }
}

TEST(Cp437, EveryUpperByteMapsBack) {
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never end the loop.
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(b))), b);
  }
  // A character that CP437 lacks gives -1, which no byte can equal.
  EXPECT_EQ(unicode_to_cp437(U'€'), -1);
}

TEST(Cp437, Utf8Encoding) {
  std::string s;
  append_utf8(s, U'A');
  append_utf8(s, U'é');
  append_utf8(s, U'╔');
  append_utf8(s, U'\U0001F600');
  EXPECT_EQ(s, "Aé╔\xF0\x9F\x98\x80");
}
