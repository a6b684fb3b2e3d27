#include "platform/line/caller_lockout.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using platform::CallerLockout;

constexpr int64_t minute = 60000;

CallerLockout limit(int failures, int minutes) {
  CallerLockout l;
  l.set_limit(failures, minutes * minute, minutes * minute);
  return l;
}

TEST(CallerLockout, FifthFailureWithinTheWindowRefusesTheAddressForItsTime) {
  CallerLockout l = limit(5, 10);
  int64_t t = 1000000;
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(l.failed("10.0.0.1", t)) << i;
    t += minute;
  }
  EXPECT_EQ(l.refused_until("10.0.0.1", t), 0);
  EXPECT_TRUE(l.failed("10.0.0.1", t));
  EXPECT_EQ(l.refused_until("10.0.0.1", t), t + 10 * minute);
  EXPECT_EQ(l.refused_until("10.0.0.1", t + 10 * minute - 1), t + 10 * minute);
  EXPECT_EQ(l.refused_until("10.0.0.1", t + 10 * minute), 0);  // the time is up
  EXPECT_EQ(l.refused_until("10.0.0.2", t), 0);                // another address is answered
  // Afterwards the count starts again from nothing.
  EXPECT_FALSE(l.failed("10.0.0.1", t + 10 * minute));
}

TEST(CallerLockout, FailuresOlderThanTheWindowNoLongerCount) {
  CallerLockout l = limit(3, 10);
  int64_t t = 0;
  EXPECT_FALSE(l.failed("a", t));
  EXPECT_FALSE(l.failed("a", t + 5 * minute));
  // The first one is 10 minutes old: two remain.
  EXPECT_FALSE(l.failed("a", t + 10 * minute));
  EXPECT_TRUE(l.failed("a", t + 10 * minute + 1));
  // Failures of other addresses are counted apart.
  EXPECT_FALSE(l.failed("b", t + 11 * minute));
  EXPECT_EQ(l.refused_until("b", t + 11 * minute), 0);
}

TEST(CallerLockout, OffOrNoAddressNeverRefuses) {
  CallerLockout off = limit(0, 10);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(off.failed("a", i));
  EXPECT_EQ(off.refused_until("a", 20), 0);
  CallerLockout one = limit(1, 10);
  EXPECT_FALSE(one.failed("", 0));
  EXPECT_FALSE(one.failed(nullptr, 0));
  EXPECT_TRUE(one.failed("a", 0));
  // A failure while refused (a call that began before the lock) does not lengthen it.
  EXPECT_FALSE(one.failed("a", minute));
  EXPECT_EQ(one.refused_until("a", minute), 10 * minute);
}

TEST(CallerLockout, AFullTableKeepsRunningLocksAndDropsTheOldestCounts) {
  CallerLockout l = limit(2, 10);
  char name[32];
  l.failed("locked", 0);
  ASSERT_TRUE(l.failed("locked", 1));
  // Many more addresses than the table holds, one failure each.
  for (std::size_t i = 0; i < 3 * CallerLockout::max_addresses; ++i) {
    std::snprintf(name, sizeof name, "10.1.%zu.%zu", i / 256, i % 256);
    EXPECT_FALSE(l.failed(name, 100 + static_cast<int64_t>(i)));
  }
  EXPECT_EQ(l.refused_until("locked", 1000), 1 + 10 * minute);
  // The newest address still has its count: one more failure locks it.
  EXPECT_TRUE(l.failed(name, 5000));
}

}  // namespace
