/*
 * Checks what the host does between calls: the screen it draws, the ringback wait that answers
 * only a caller who rings twice, and the test for a timed event. Screen tests read the text back
 * from video memory after drawing. Ringback tests queue RING messages and look for ATA in what the
 * modem was sent, with simulated time showing when the wait ended.
 */
#include "host/waiting_screen.h"

#include <gtest/gtest.h>

#include "console/text_windows.h"
#include "host/event.h"
#include "platform/video/screen.h"
#include "support/session_harness.h"

namespace {

TEST(WaitingScreen, RowsAndChatLine) {
  SessionHarness h;
  session.text_colour = 7;
  settings.ringback = 1;
  settings.chat_enabled = 1;
  // Rows are compared from their first column, so remains of earlier drawing would break the
  // leading blanks.
  platform::video_clear_memory();
  draw_waiting_screen();
  EXPECT_EQ(platform::screen_row_text(7, false).substr(31, 18), " Pelicove - V3.31 ");
  EXPECT_EQ(platform::screen_row_text(11), std::string(32, ' ') + "Waiting for Ring");
  EXPECT_EQ(platform::screen_row_text(12), std::string(31, ' ') + " Ringback Enabled");
  // With false the row keeps its trailing blanks. Both chat texts are 20 characters wide, so the
  // blank after <ENABLED> wipes the last character of <DISABLED> when the line is redrawn.
  EXPECT_EQ(platform::screen_row_text(14, false).substr(30, 20), "Chat Mode <ENABLED> ");
  EXPECT_EQ(platform::screen_row_text(16), std::string(22, ' ') + "Press <RETURN> once for local logon");
  EXPECT_EQ(platform::screen_row_text(17), std::string(26, ' ') + "Press <ESC> to exit Pelicove");
  EXPECT_EQ(platform::screen_row_text(20), std::string(25, ' ') + "Press <F1> to toggle Chat Mode");
  settings.chat_enabled = 0;
  draw_chat_mode_line();
  EXPECT_EQ(platform::screen_row_text(14, false).substr(30, 20), "Chat Mode <DISABLED>");
  settings.ringback = 0;
  draw_waiting_screen();
  EXPECT_EQ(platform::screen_row_text(12), std::string(29, ' ') + " Ringback Not Enabled");
}

// Rings at the given moments (ms from now); the wait's answer is what the modem is sent.
int ringback_after(SessionHarness& h, std::initializer_list<int64_t> rings, int64_t* ended_at) {
  for (int64_t at : rings) h.type("\r\nRING\r\n", at);
  const int64_t start = h.clock.monotonic_ms();
  const int result = wait_for_ringback();
  *ended_at = h.clock.monotonic_ms() - start;
  return result;
}

TEST(Ringback, SecondCallWithin9To60SecondsIsAnswered) {
  SessionHarness h;
  int64_t ended = 0;
  // Gaps of 6 s belong to the first call. The ring at 40000 comes 27 s after the one at 13000,
  // which makes it a second call.
  EXPECT_EQ(ringback_after(h, {1000, 7000, 13000, 40000}, &ended), 1);
  EXPECT_NE(h.sent().find("ATA\r"), std::string::npos);
  EXPECT_GE(ended, 40000);
  EXPECT_LT(ended, 42000);
}

TEST(Ringback, EachRingOfTheFirstCallRestartsTheMinute) {
  SessionHarness h;
  int64_t ended = 0;
  // No gap reaches 9 s, so all five rings count as one call and none is answered.
  EXPECT_EQ(ringback_after(h, {1000, 7000, 13000, 19000, 25000}, &ended), 0);
  EXPECT_EQ(h.sent().find("ATA"), std::string::npos);
  EXPECT_GE(ended, 85000);  // 60 s after the last ring
  EXPECT_LT(ended, 88000);
}

TEST(Ringback, ALateRingGivesUp) {
  SessionHarness h;
  int64_t ended = 0;
  // The only ring arrives 1.5 s after the minute has run out.
  EXPECT_EQ(ringback_after(h, {61500}, &ended), 0);
  EXPECT_EQ(h.sent().find("ATA"), std::string::npos);
}

// mode0 and mode1 are the expected results of check_event(0), whether the event is due this
// minute, and check_event(1), whether it fell between the start of the call and now, the current
// minute included.
struct EventCase {
  int event_hour, event_minute, call_hour, call_minute, now_hour, now_minute;
  int mode0, mode1;
};

TEST(CheckEvent, NowAndDuringTheCall) {
  // For a call from 23:50 to 0:10, events at 23:55 and 0:05 both lie inside although the hour
  // wraps, while 12:00 lies outside.
  const EventCase cases[] = {
      {7, 30, 7, 0, 7, 30, 1, 1},    // due now
      {7, 30, 7, 0, 7, 45, 0, 1},    // passed during the call
      {7, 30, 7, 40, 7, 45, 0, 0},   // before the call began
      {0, 5, 23, 50, 0, 10, 0, 1},   // across midnight, event after it
      {23, 55, 23, 50, 0, 10, 0, 1}, // across midnight, event before it
      {12, 0, 23, 50, 0, 10, 0, 0},  // across midnight, event far away
  };
  for (const auto& c : cases) {
    SessionHarness h;
    settings.event_defined = 1;
    settings.event_hour = static_cast<int16_t>(c.event_hour);
    settings.event_minute = static_cast<int16_t>(c.event_minute);
    session.call_hour = static_cast<int16_t>(c.call_hour);
    session.call_minute = static_cast<int16_t>(c.call_minute);
    h.clock.set_local_time(2026, 5, 1, c.now_hour, c.now_minute, 0);
    EXPECT_EQ(check_event(0), c.mode0) << c.event_hour << ":" << c.event_minute;
    EXPECT_EQ(check_event(1), c.mode1) << c.event_hour << ":" << c.event_minute;
    EXPECT_EQ(check_event(2), 0);
  }
}

}  // namespace
