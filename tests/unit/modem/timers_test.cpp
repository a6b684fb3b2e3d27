/*
 * Pins down how the modem timers measure time and how the timed reads built on them behave. The
 * deadline tests install a local fake clock and inspect the shared deadline_time and deadline_ms
 * directly. The others open a port on a script line, schedule incoming bytes at fake times, then
 * check both what a read returns and how much fake time it used.
 */
#include "modem/timers.h"

#include <gtest/gtest.h>

#include <string>

#include "serial/script_fixture.h"

namespace {

struct DeadlineCase {
  int64_t start_ms;  // monotonic clock at start
  int32_t wait;
  int32_t time;      // expected deadline_time
  uint16_t millis;   // expected deadline_ms
};

TEST(Deadline, StartRoundsLikeTheClockTicks) {
  // The push to a whole second starts above 950: 5000 + 950 stays at 5, 950, while 5001 + 950 =
  // 5951 becomes 6, 0. A sum that has already crossed into the next second keeps its remainder, so
  // 5999 + 999 gives 6, 998.
  const DeadlineCase cases[] = {
      {5000, 0, 5, 0},          {5900, 60, 6, 0},   // 960 is pushed to the next whole second
      {5990, 20, 6, 10},        {5000, 950, 5, 950}, {5001, 950, 6, 0},
      {5600, 2500, 8, 100},     {5000, 1000, 6, 0},  {5999, 999, 6, 998},
      {5000, 3600000, 3605, 0}, {5500, 999, 6, 499},
  };
  for (const auto& c : cases) {
    platform::FakeClock clock(1767225600, c.start_ms);
    platform::set_clock(&clock);
    start_deadline(c.wait);
    EXPECT_EQ(deadline_time, c.time) << c.start_ms << " + " << c.wait;
    EXPECT_EQ(deadline_ms, c.millis) << c.start_ms << " + " << c.wait;
  }
  // The installed clock was local to the loop body, so the global pointer must not outlive it.
  platform::set_clock(nullptr);
}

TEST(Deadline, ExpiresOnlyOnceTheClockIsPastIt) {
  platform::FakeClock clock(1767225600, 7000);
  platform::set_clock(&clock);
  start_deadline(0);
  EXPECT_EQ(deadline_expired(), 0);
  clock.advance(1);
  EXPECT_EQ(deadline_expired(), 1);

  start_deadline(900);  // 7001 + 900 = 7901
  clock.advance(900);
  EXPECT_EQ(deadline_expired(), 0);
  clock.advance(1);
  EXPECT_EQ(deadline_expired(), 1);
  platform::set_clock(nullptr);
}

using TimersTest = ScriptPortTest;

TEST_F(TimersTest, DelayLastsItsTimeInFakeTime) {
  open_port();
  int64_t start = now();
  delay_ms(1000);
  EXPECT_GE(now() - start, 1000);
  // Expiry needs the clock to be strictly past the deadline, which costs one extra millisecond.
  EXPECT_LE(now() - start, 1001);
}

TEST_F(TimersTest, ReceiveReturnsAWaitingByteEvenWithNoTime) {
  open_port();
  line->inject("Z");
  EXPECT_EQ(receive_char_timed(0), 'Z');
  int64_t start = now();
  EXPECT_EQ(receive_char_timed(0), -1);
  EXPECT_LE(now() - start, 1);
}

TEST_F(TimersTest, ReceiveWaitsForALateByteAndTimesOut) {
  open_port();
  clock.after(2500, [this] { line->inject("k"); });
  int64_t start = now();
  EXPECT_EQ(receive_char_timed(5000), 'k');
  EXPECT_EQ(now() - start, 2500);
  start = now();
  EXPECT_EQ(receive_char_timed(5000), -1);
  EXPECT_GE(now() - start, 5000);
  EXPECT_LE(now() - start, 6001);
}

TEST_F(TimersTest, ResponseIsTheLineBetweenLineEnds) {
  open_port();
  line->inject("\r\nOK\r\n");
  int64_t start = now();
  read_modem_response(5000);
  EXPECT_STREQ(session.response, "OK");
  EXPECT_GE(now() - start, 100);  // silence of 100 ms after the last line end
  EXPECT_LE(now() - start, 101);
}

TEST_F(TimersTest, RepliesCloserThan100MsAreJoined) {
  open_port();
  // The 50 ms gap between the first two replies is too short to end the response; the 250 ms
  // before the third is long enough, so it is left for the second call.
  clock.after(300, [this] { line->inject("\r\nRING\r\n"); });
  clock.after(350, [this] { line->inject("\r\nCONNECT 2400\r\n"); });
  clock.after(600, [this] { line->inject("\r\nlate\r\n"); });
  read_modem_response(5000);
  EXPECT_STREQ(session.response, "RINGCONNECT 2400");
  read_modem_response(5000);
  EXPECT_STREQ(session.response, "late");
}

TEST_F(TimersTest, ResponseStopsAt127CharactersAndLeavesTheRest) {
  open_port();
  // Of 130 x's, 127 fill the response and three stay queued ahead of "yz".
  line->inject(std::string(130, 'x') + "yz");
  read_modem_response(1000);
  EXPECT_EQ(std::string(session.response), std::string(127, 'x'));
  EXPECT_EQ(receive_char_timed(0), 'x');
  EXPECT_EQ(receive_char_timed(0), 'x');
}

TEST_F(TimersTest, EmptyResponseAfterTheWholeWait) {
  open_port();
  // Stale text shows that the response is cleared even when nothing arrives.
  std::snprintf(session.response, sizeof session.response, "old");
  int64_t start = now();
  read_modem_response(10000);
  EXPECT_STREQ(session.response, "");
  EXPECT_GE(now() - start, 10000);
}

TEST_F(TimersTest, PurgeRunsUntilOneSecondOfSilence) {
  open_port();
  // Six bytes 800 ms apart each restart the second of silence, so the purge ends at about 4500 +
  // 1000 = 5500 ms.
  for (int t = 500; t <= 4500; t += 800) clock.after(t, [this] { line->inject("."); });
  int64_t start = now();
  purge_input(session.port);
  EXPECT_GE(now() - start, 5500);
  EXPECT_LE(now() - start, 5502);
  EXPECT_EQ(serial_get(session.port), -1);
}

TEST_F(TimersTest, XmodemReceiveReportsNoLineErrors) {
  open_port();
  line->inject("\x01");
  // A nonzero start value proves that the call itself stores the 0.
  int status = 7;
  EXPECT_EQ(xmodem_receive_char(100, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(xmodem_receive_char(100, nullptr), -1);
}

}  // namespace
