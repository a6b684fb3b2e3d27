/*
 * Checks that take_chained_argument copies a command's argument from a given offset and empties
 * the response.
 */
#include "commands/chained_argument.h"

#include <gtest/gtest.h>

#include "support/session_harness.h"

namespace {

TEST(TakeChainedArgument, SkipsTheLetterAndTheBlank) {
  SessionHarness h;
  copy_text(session.response, "D README.TXT");
  char name[13] = {};
  take_chained_argument(session.response, name, 2, 12);
  EXPECT_STREQ(name, "README.TXT");
  EXPECT_STREQ(session.response, "");
  // Without a blank, the offset of 2 still drops "TI".
  copy_text(session.response, "TIMES");
  char arg[41] = {};
  take_chained_argument(session.response, arg, 2, 40);
  EXPECT_STREQ(arg, "MES");
}

}  // namespace
