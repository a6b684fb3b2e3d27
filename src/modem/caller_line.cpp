#include "modem/caller_line.h"

#include <cstring>

#include "config/session_state.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "serial/serial_port.h"

namespace {

constexpr uint64_t history_size = CallerLineState::history_size;
constexpr int echo_verdict = 32;  // replayed bytes (a line end among them) that end the call
// Replayed bytes that end the call without a line end among them: no typing replays that much of
// the host's output in order, while a prompt that answers the echo of its own erasing (a backspace
// echoed back is erased again) would otherwise feed the modem's echo for as long as it waits.
constexpr int echo_verdict_without_line_end = 128;
constexpr char no_carrier[] = "NO CARRIER";
constexpr int no_carrier_length = sizeof no_carrier - 1;
static_assert(no_carrier_length < static_cast<int>(sizeof(CallerLineState::line)));

CallerLineState& state = session.caller_line;

uint8_t sent_at(uint64_t n) { return state.history[n % history_size]; }

uint64_t oldest_kept() { return state.sent > history_size ? state.sent - history_size : 0; }

// Follows the received byte through the host's recent output.
void follow_echo(uint8_t c) {
  const int run_before = state.run;
  if (state.expected < oldest_kept()) state.expected = oldest_kept();
  if (state.expected < state.sent && sent_at(state.expected) == c) {
    ++state.expected;
    ++state.run;
  } else {
    // Not the next byte: the replay, if it is one, goes on from the byte's next place in the output.
    state.run = 0;
    state.run_has_line_end = false;
    uint64_t n = state.expected;
    while (n < state.sent && sent_at(n) != c) ++n;
    if (n < state.sent) {
      state.expected = n + 1;
      state.run = 1;
    }
  }
  // A byte that goes on with a replay is not typing; nor is the first one of a replay, unless it
  // breaks off another (typing matches the output here and there, but not for long).
  state.last_was_echo = state.run > run_before || (state.run == 1 && run_before == 0);
  if (state.run == 0) return;
  if (c == '\n' && state.previous_match == '\r' && state.run >= 2) state.run_has_line_end = true;
  state.previous_match = c;
  if (state.run >= echo_verdict && state.run_has_line_end) state.gone = true;
  if (state.run >= echo_verdict_without_line_end) state.gone = true;
}

// Follows the received byte through the current line; true when it ends a line that reads
// "NO CARRIER".
bool follow_line(uint8_t c) {
  if (c == '\r' || c == '\n') {
    const bool no_carrier_line = !state.line_too_long && state.line_length == no_carrier_length &&
                                 std::memcmp(state.line, no_carrier, no_carrier_length) == 0;
    state.line_length = 0;
    state.line_too_long = false;
    return no_carrier_line;
  }
  if (state.line_length >= no_carrier_length) {
    state.line_too_long = true;
    return false;
  }
  state.line[static_cast<std::size_t>(state.line_length++)] = static_cast<char>(c);
  return false;
}

// What a modem sends behind the CR that opens its result line when the caller hangs up.
constexpr char after_enter[] = "\nNO CARRIER\r";
constexpr int after_enter_length = sizeof after_enter - 1;

// How long a CR waits for the next byte of the modem's "NO CARRIER" line: far longer than the
// modem takes between two bytes of one line (a few character times at the line's speed), far
// shorter than a caller notices.
int64_t enter_settle_ms() {
  const int32_t speed = session.baud_rate > 0 ? session.baud_rate : 300;
  return 150 + 120000 / speed;
}

// A CR was just taken. True when it is the caller's Enter; false when the bytes behind it are the
// modem's "NO CARRIER" line (his Enter would not be followed by it). Waits only while what has
// come after the CR can still become that line, a short settle time for each byte.
bool enter_is_typed(SerialPort* port) {
  auto& clock = platform::clock();
  int ahead = 0;    // bytes looked at behind the CR
  int matched = 0;  // of after_enter
  int64_t until = clock.monotonic_ms() + enter_settle_ms();
  while (matched < after_enter_length) {
    const int c = serial_peek(port, ahead);
    if (c < 0) {
      if (platform::stop_signalled() || clock.monotonic_ms() >= until) return true;
      clock.wait_until(until);
      continue;
    }
    if (matched == 0 && c == 'N') ++matched;  // a modem whose result lines end in CR alone
    if (c != static_cast<uint8_t>(after_enter[matched])) return true;
    ++matched;
    ++ahead;
    until = clock.monotonic_ms() + enter_settle_ms();
  }
  return false;
}

}  // namespace

void begin_caller_line() { state = CallerLineState{}; }

int caller_take() {
  SerialPort* port = session.port;
  for (;;) {
    state.last_was_echo = false;
    if (port == nullptr) return -1;
    if (state.gone && session.local_logon == 0) return -1;
    const bool follows_cr = state.after_cr && port->rx_get.load() == state.cr_position;
    const int c = serial_get(port);
    if (c < 0) return -1;
    state.after_cr = false;
    if (session.local_logon == 0) {
      if (follow_line(static_cast<uint8_t>(c))) state.gone = true;
      follow_echo(static_cast<uint8_t>(c));
      // An Enter is his only once it is known not to open the modem's "NO CARRIER" line: the line
      // he was typing is then cut short by his going, not answered.
      if (c == '\r' && !state.gone && !enter_is_typed(port)) state.gone = true;
      if (state.gone) {
        serial_lose_call(port);  // nothing more of the call goes to the modem
        return -1;
      }
    }
    if (c == '\r') {
      state.after_cr = true;
      state.cr_position = port->rx_get.load();
      return 13;
    }
    if (c == '\n' || c == 0) {
      if (follows_cr) continue;  // the second half of CR LF or CR NUL
      if (c == '\n') return 13;
    }
    return c;
  }
}

bool caller_line_hears(uint8_t c) {
  if (follow_line(c)) state.gone = true;
  if (state.gone) serial_lose_call(session.port);
  return state.gone;
}

bool caller_line_sees_no_carrier(uint8_t c) { return follow_line(c); }

bool caller_line_at_enter_end() {
  return state.after_cr && session.port != nullptr && session.port->rx_get.load() == state.cr_position;
}

bool caller_take_was_echo() { return state.last_was_echo; }

// The driver's own signs count too: the carrier, the modem's result line, output not taken.
bool caller_is_gone() { return state.gone || serial_call_lost(session.port); }

void note_caller_gone() {
  state.gone = true;
  serial_lose_call(session.port);
}

void note_sent_byte(uint8_t c) {
  state.history[state.sent % history_size] = c;
  ++state.sent;
}

void note_sent(const char* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) note_sent_byte(static_cast<uint8_t>(data[i]));
}
