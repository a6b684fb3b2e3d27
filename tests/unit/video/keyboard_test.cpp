/*
 * Both tests drive one shared key queue through free functions, so each empties it first, or
 * leftover keys would shift the bytes read.
 */
#include "platform/video/keyboard.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"

using namespace platform;

TEST(KeyboardQueue, ExtendedKeysComeAsZeroThenScanCode) {
  FakeClock clock;
  set_clock(&clock);
  clear_keys();
  EXPECT_FALSE(key_waiting());
  EXPECT_EQ(read_key(), -1);
  push_key('a');
  push_key(kExtendedKey | 0x3B);
  push_key(13);
  EXPECT_EQ(read_key(), 'a');
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), 0x3B);
  EXPECT_EQ(read_key(), 13);
  EXPECT_FALSE(key_waiting());
  // Each key wakes a waiter.
  push_key('x');
  EXPECT_TRUE(clock.wait_until(clock.monotonic_ms() + 1000));
  clear_keys();
  // The clock is a local, so it is unregistered before going out of scope.
  set_clock(nullptr);
}

TEST(KeyboardQueue, AFullQueueDropsWholeKeys) {
  FakeClock clock;
  set_clock(&clock);
  clear_keys();
  for (int i = 0; i < 255; ++i) push_key('k');
  push_key(kExtendedKey | 0x2E);  // needs two bytes, one is left: dropped whole
  push_key('z');                  // fits
  int count = 0, last = -1;
  while (key_waiting()) {
    last = read_key();
    ++count;
  }
  // 255 'k' bytes plus 'z' make 256. Half an extended key would give the same count, with 0 as the
  // last byte.
  EXPECT_EQ(count, 256);
  EXPECT_EQ(last, 'z');
  set_clock(nullptr);
}
