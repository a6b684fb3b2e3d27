#include "modem/timers.h"

#include "config/session_state.h"
#include "config/settings.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/uart/attach.h"
#include "platform/video/conio.h"
#include "serial/serial_port.h"

int32_t deadline_time = 0;
uint16_t deadline_ms = 0;

namespace {

void read_clock(int64_t& seconds, int64_t& millis) {
  int64_t now = platform::clock().monotonic_ms();
  seconds = now / 1000;
  millis = now % 1000;
}

bool notices_held = false;

}  // namespace

void hold_line_notices(bool hold) {
  notices_held = hold;
  if (!hold) show_line_notices();
}

void show_line_notices() {
  if (notices_held) return;
  char notice[160];
  // Headless, each is a line of the journal; on the screen, where a new caller comes from is shown
  // with DBUG only, every refused caller always.
  while (platform::line_take_notice(notice, sizeof notice)) {
    if (platform::con_headless()) {
      platform::con_plain_line(notice);
    } else if (settings.debug) {
      platform::con_printf("%s\n", notice);
    }
  }
  while (platform::line_take_alert(notice, sizeof notice)) {
    if (platform::con_headless()) {
      platform::con_plain_line(notice);
    } else {
      platform::con_printf("%s\n", notice);
    }
  }
}

void start_deadline(int32_t ms) {
  int64_t s;
  int64_t m;
  read_clock(s, m);
  int32_t whole = 0;
  int32_t part = ms;
  if (ms >= 1000) {
    whole = static_cast<int16_t>(ms / 1000);  // a 16-bit count of seconds
    part = ms % 1000;
  }
  int32_t time = static_cast<int32_t>(s) + whole;
  int32_t millis = static_cast<int32_t>(m) + part;
  if (millis > 950 && millis <= 1000) {
    millis = 0;
    ++time;
  }
  if (millis > 1000) {
    ++time;
    millis -= 1000;
  }
  deadline_time = time;
  deadline_ms = static_cast<uint16_t>(millis);
}

int deadline_expired() {
  int64_t s;
  int64_t m;
  read_clock(s, m);
  if (s < deadline_time) return 0;
  if (s > deadline_time) return 1;
  return m > deadline_ms ? 1 : 0;
}

void wait_for_deadline_or_activity() {
  // The deadline has passed once the clock reads one millisecond beyond it.
  int64_t end = static_cast<int64_t>(deadline_time) * 1000 + deadline_ms + 1;
  platform::clock().wait_until(end);
}

// A stop request (a signal) ends every wait at once: the host is on its way out, and whatever it
// was waiting for no longer matters.
void delay_ms(int32_t ms) {
  start_deadline(ms);
  while (!deadline_expired() && !platform::stop_signalled()) wait_for_deadline_or_activity();
}

int receive_char_timed(int32_t ms) {
  // A byte that is already waiting needs no deadline (nor a look at the clock).
  int waiting = serial_get(session.port);
  if (waiting != -1) return waiting;
  start_deadline(ms);
  for (;;) {
    int c = serial_get(session.port);
    if (c != -1) return c;
    // Nothing more comes from a caller who is gone.
    if (deadline_expired() || platform::stop_signalled() || serial_call_lost(session.port)) return -1;
    wait_for_deadline_or_activity();
  }
}

void read_modem_response(int32_t ms) {
  show_line_notices();
  char* response = session.response;
  response[0] = '\0';
  int i = 0;
  int32_t wait = ms;
  for (;;) {
    int c = receive_char_timed(wait);
    if (c == -1) {
      response[i] = '\0';
      return;
    }
    if (c == '\r' || c == '\n') {
      response[i] = '\0';
      wait = 100;
      continue;
    }
    response[i++] = static_cast<char>(c);
    if (i >= 127) {
      response[127] = '\0';
      return;
    }
  }
}

void purge_input(SerialPort*) {
  while (receive_char_timed(1000) != -1 && !platform::stop_signalled()) {
  }
}

int xmodem_receive_char(int32_t ms, int* status) {
  int c = receive_char_timed(ms);
  if (status != nullptr) *status = 0;
  return c;
}
