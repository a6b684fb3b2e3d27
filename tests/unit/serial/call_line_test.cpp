// The line during a remote call: how the driver tells that the caller is gone, and that nothing of
// the call reaches the modem afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "modem/modem_commands.h"
#include "modem/timers.h"
#include "platform/clock/stop_signal.h"
#include "serial/script_fixture.h"

namespace {

class CallLineTest : public ScriptPortTest {
 protected:
  void SetUp() override {
    ScriptPortTest::SetUp();
    open_port();
    line->set_status(platform::msr_dcd);
    line->take_sent();
    serial_begin_call(session.port);
  }
  void TearDown() override {
    platform::clear_stop_request();
    ScriptPortTest::TearDown();
  }

  // Sends text the way session output does, then lets the transmitter run dry.
  std::string send(const char* text) {
    send_remote_text(text, 1000);
    wait_transmit_empty(session.port);
    return line->take_sent();
  }
};

using Far = platform::ScriptLine;  // the far end of the line

struct EndCase {
  const char* name;
  int carrier_setting;                     // CARRIER: Y
  std::function<void(Far&, platform::FakeClock&)> end;  // what happens on the line
  bool lost;                               // the driver takes the caller to be gone
};

// A far end that takes nothing, with the transmit ring full behind it and one byte refused.
void fill_a_stuck_line(platform::ScriptLine& line) {
  line.set_transmit_capacity(0);
  for (int i = 0; i < 1024; ++i) serial_put('x', session.port);
  EXPECT_EQ(serial_put('x', session.port), -1);
}

TEST_F(CallLineTest, EachWayTheCallerGoesClosesTheOutputAndNothingElseDoes) {
  const EndCase cases[] = {
      {"the modem's NO CARRIER line, heard by a prompt", 0, [](Far&, auto&) { serial_lose_call(session.port); }, true},
      {"carrier drops with CARRIER: Y", 1, [](Far& far, auto&) { far.set_status(0); }, true},
      {"output not taken for a minute", 0,
       [](Far& far, platform::FakeClock& clock) {
         fill_a_stuck_line(far);
         clock.advance(transmit_stall_limit_ms);
         serial_put('y', session.port);
       },
       true},
      {"the modem's words inside a caller's data", 0, [](Far& far, auto&) { far.inject("\r\nNO CARRIER\r\n"); }, false},
      {"carrier drops without CARRIER: Y", 0, [](Far& far, auto&) { far.set_status(0); }, false},
      {"output not taken for 59 s", 0,
       [](Far& far, platform::FakeClock& clock) {
         fill_a_stuck_line(far);
         clock.advance(transmit_stall_limit_ms - 1000);
         serial_put('y', session.port);
       },
       false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings.use_carrier_detect = static_cast<int16_t>(c.carrier_setting);
    line->set_status(platform::msr_dcd);
    line->set_transmit_capacity(static_cast<std::size_t>(-1));
    line->drain();
    serial_end_call(session.port);
    wait_transmit_empty(session.port);
    line->take_sent();
    serial_begin_call(session.port);
    EXPECT_EQ(send("before"), "before");

    c.end(*line, clock);
    received_all();
    EXPECT_EQ(serial_call_lost(session.port), c.lost);
    if (c.lost) {
      // Whatever waited in the ring is dropped, and every later byte is taken and dropped at once.
      line->set_transmit_capacity(static_cast<std::size_t>(-1));
      line->drain();
      line->take_sent();
      EXPECT_EQ(serial_put('A', session.port), 0);
      const uint8_t block[] = "ATQ1\r\nATS0=0\r\n";
      EXPECT_EQ(serial_write(block, sizeof block - 1, session.port), static_cast<int>(sizeof block - 1));
      EXPECT_EQ(send("ATE0\r"), "");
      // Nothing more is read from a caller who is gone, and no read waits for him.
      line->inject("ABC\r");
      const int64_t before = now();
      EXPECT_EQ(receive_char_timed(10000), -1);
      EXPECT_EQ(now(), before);
      // After the call the line is the modem's again.
      serial_end_call(session.port);
      EXPECT_FALSE(serial_call_lost(session.port));
      EXPECT_EQ(send("AT\r"), "AT\r");
      line->inject("\r\nOK\r\n");
      read_modem_response(1000);
      EXPECT_NE(std::strstr(session.response, "OK"), nullptr) << session.response;
    }
  }
}

TEST_F(CallLineTest, OutsideACallNothingIsWatched) {
  serial_end_call(session.port);
  settings.use_carrier_detect = 1;
  serial_lose_call(session.port);
  line->set_status(0);
  EXPECT_FALSE(serial_call_lost(session.port));
  EXPECT_EQ(send("ATZ\r"), "ATZ\r");
  // A modem that takes nothing is waited for, however long.
  fill_a_stuck_line(*line);
  clock.advance(10 * transmit_stall_limit_ms);
  EXPECT_EQ(serial_put('y', session.port), -1);
  EXPECT_EQ(serial_put('y', session.port), -1);
}

TEST_F(CallLineTest, ACallerWhoReadsSlowlyIsNotTakenForGone) {
  fill_a_stuck_line(*line);
  // One byte taken every 40 s for five minutes: the output moves, however slowly.
  for (int i = 0; i < 8; ++i) {
    clock.advance(40000);
    line->set_transmit_capacity(1);
    line->drain();
    line->set_transmit_capacity(0);
    EXPECT_EQ(serial_put('y', session.port), 0) << i;
    EXPECT_EQ(serial_put('z', session.port), -1) << i;
  }
  EXPECT_FALSE(serial_call_lost(session.port));
}

TEST_F(CallLineTest, OutputToACallerWhoStoppedReadingEndsAfterAMinute) {
  fill_a_stuck_line(*line);
  const int64_t start = now();
  // The text is not dropped while the caller may still read it; it is once he is taken for gone.
  send_remote_text(std::string(3000, 'q').c_str(), 1000);
  EXPECT_GE(now() - start, transmit_stall_limit_ms);
  EXPECT_LE(now() - start, transmit_stall_limit_ms + 3000);
  EXPECT_TRUE(serial_call_lost(session.port));
}

TEST_F(CallLineTest, AStopEndsEveryWaitOnTheLineAtOnce) {
  fill_a_stuck_line(*line);
  clock.after(2000, [] { platform::request_stop(); });
  const int64_t start = now();
  send_remote_text("never taken", 1000);
  EXPECT_LT(now() - start, 3000);
  // Once stopping, no wait lasts.
  const uint8_t block[64] = {};
  const std::function<void()> waits[] = {
      [] { delay_ms(60000); },
      [] { EXPECT_EQ(receive_char_timed(60000), -1); },
      [] { read_modem_response(10000); },
      [] { purge_input(session.port); },
      [] { EXPECT_EQ(put_char_timed('b', session.port, 60000), 0); },
      [] { send_char_wait('c'); },
      [&block] { send_block_wait(block, sizeof block); },
      [] { wait_transmit_empty(session.port); },
      [] { send_modem_command("ATH\r", 1000); },
      [this] {
        line->set_status(0);
        EXPECT_EQ(raise_dtr_wait_carrier(session.port), 0);
      },
  };
  for (const auto& wait : waits) {
    const int64_t before = now();
    wait();
    EXPECT_LT(now() - before, 1000);
  }
}

}  // namespace
