#include "modem/caller_line.h"

#include <cstring>

#include "config/session_state.h"
#include "serial/serial_port.h"

namespace {

constexpr uint64_t history_size = CallerLineState::history_size;
constexpr int echo_verdict = 32;  // replayed bytes (a line end among them) that end the call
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
}

// Follows the received byte through the current line; a line that reads "NO CARRIER" ends the call.
void follow_line(uint8_t c) {
  if (c == '\r' || c == '\n') {
    if (!state.line_too_long && state.line_length == no_carrier_length &&
        std::memcmp(state.line, no_carrier, no_carrier_length) == 0) {
      state.gone = true;
    }
    state.line_length = 0;
    state.line_too_long = false;
    return;
  }
  if (state.line_length >= no_carrier_length) {
    state.line_too_long = true;
    return;
  }
  state.line[static_cast<std::size_t>(state.line_length++)] = static_cast<char>(c);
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
      follow_line(static_cast<uint8_t>(c));
      follow_echo(static_cast<uint8_t>(c));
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
  follow_line(c);
  if (state.gone) serial_lose_call(session.port);
  return state.gone;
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
