/*
 * Checks that copy_text and append_text leave room for the terminator when they cut, and that
 * strip_line_ends changes nothing beyond its limit.
 */
#include "config/text.h"

#include <gtest/gtest.h>

TEST(CopyText, CutsAtCapacityAndTerminates) {
  char small[5];
  EXPECT_EQ(copy_text(small, "ABCDEFG"), 4u);
  EXPECT_STREQ(small, "ABCD");
  char big[16] = "AB";
  EXPECT_EQ(append_text(big, "CDEFGHIJKLMNOPQRSTU"), 15u);
  EXPECT_STREQ(big, "ABCDEFGHIJKLMNO");
}

TEST(StripLineEnds, TurnsCrAndLfIntoTerminators) {
  char line[] = "HELLO\r\nX";
  // The limit is an index that is still included: 6 is the LF, and the X at 7 stays.
  strip_line_ends(6, line);
  EXPECT_STREQ(line, "HELLO");
  EXPECT_EQ(line[6], '\0');
  EXPECT_EQ(line[7], 'X');
}
