/*
 * Runs one modem call as a state machine fed with host bytes, caller bytes, DTR changes and the
 * passing of time. Host bytes are read as commands while idle, ringing or in on-line command mode,
 * and go to the caller while on line. Replies and caller data collect in two output queues that
 * the owner empties. Timed steps are made in tick, so the owner has to call it by the moment
 * next_timer gives. A call ended on this side raises the disconnect flag, while one ended by the
 * caller blocks new callers until the host hangs up.
 */
#include "platform/line/hayes_core.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr int64_t ring_period_ms = 6000;  // the telephone cadence: a ring every 6 s
constexpr int64_t ring_on_ms = 2000;      // RI is on for the first 2 s of each
constexpr int max_rings = 10;             // unanswered rings before the caller is told NO ANSWER
constexpr std::size_t max_command = 60;
constexpr std::size_t max_held = 65536;   // caller's data kept while in on-line command mode

constexpr int code_ok = 0;
constexpr int code_connect = 1;
constexpr int code_ring = 2;
constexpr int code_no_carrier = 3;
constexpr int code_error = 4;

struct SpeedCode {
  int32_t speed;
  int code;
};
constexpr SpeedCode speed_codes[] = {{1200, 5},   {2400, 10},  {4800, 11},  {9600, 12},
                                     {7200, 13},  {12000, 14}, {14400, 15}, {19200, 16},
                                     {38400, 17}, {57600, 18}, {115200, 19}};

// Reads an optional decimal number at text[pos]; def when there is none.
int read_number(const std::string& text, std::size_t& pos, int def) {
  if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return def;
  int value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    // Growth stops at four digits, so a long number can't overflow, yet its remaining digits are
    // still consumed: "12345" gives 1234 and parsing goes on after the 5.
    if (value < 1000) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return value;
}

}  // namespace

HayesCore::HayesCore() { reset_profile(); }

// Restores registers and the echo, result, &C and &D settings, but leaves the call, hook state,
// speed and answer mode alone. S0 becomes 0, which turns automatic answering off.
void HayesCore::reset_profile() {
  s_.fill(0);
  s_[2] = '+';
  s_[3] = '\r';
  s_[4] = '\n';
  s_[5] = 8;
  s_[6] = 2;
  s_[7] = 50;
  s_[8] = 2;
  s_[9] = 6;
  s_[10] = 14;
  s_[11] = 95;
  s_[12] = 50;  // guard time in fiftieths of a second: 1 s
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
  dcd_mode_ = 1;
  dtr_mode_ = 2;
}

uint8_t HayesCore::status() const {
  uint8_t st = msr_dsr | msr_cts;
  bool carrier = state_ == State::online || state_ == State::online_command;
  // &C0 holds DCD on in Hayes mode only; in the other modes DCD follows the call whatever &C says.
  if (carrier || (mode_ == AnswerMode::hayes && dcd_mode_ == 0)) st |= msr_dcd;
  if (ri_) st |= msr_ri;
  return st;
}

bool HayesCore::take_disconnect() {
  bool d = disconnect_;
  disconnect_ = false;
  return d;
}

void HayesCore::result(int code, const char* verbose) {
  if (quiet_) return;
  if (verbose_) {
    to_terminal_.append("\r\n");
    to_terminal_.append(verbose);
    to_terminal_.append("\r\n");
  } else {
    char text[16];
    std::snprintf(text, sizeof text, "%d\r", code);
    to_terminal_.append(text);
  }
}

void HayesCore::connect_result() {
  // A speed missing from the table keeps code 1. In numeric form 2400 is reported as "10" and a
  // carriage return.
  int code = code_connect;
  for (const SpeedCode& sc : speed_codes) {
    if (sc.speed == speed_) code = sc.code;
  }
  // At 300 bit/s a Hayes modem says a bare CONNECT (code 1), as the first Smartmodem did.
  char text[32] = "CONNECT";
  if (speed_ != 300) std::snprintf(text, sizeof text, "CONNECT %ld", static_cast<long>(speed_));
  result(code, text);
}

void HayesCore::answer(int64_t now) {
  ri_ = false;
  held_for_terminal_.clear();
  // In Hayes mode the call waits in the answering state until tick completes it: answered at 5000,
  // it goes on line at 7000. The other modes go on line at once.
  if (mode_ == AnswerMode::hayes) {
    state_ = State::answering;
    connect_at_ = now + answer_handshake_ms;
    return;
  }
  go_online(now);
}

void HayesCore::go_online(int64_t now) {
  state_ = State::online;
  plus_count_ = 0;
  // Counts as data just sent, so a full guard time must pass before an escape can begin.
  last_data_ = now;
  if (mode_ == AnswerMode::hayes) connect_result();
}

void HayesCore::hang_up_call(bool send_no_carrier) {
  state_ = State::idle;
  ri_ = false;
  rings_ = 0;
  s_[1] = 0;
  plus_count_ = 0;
  held_for_terminal_.clear();
  // to_caller_ is left as it is, so text queued before the hang-up, such as NO ANSWER, can still
  // be sent before the owner closes the connection.
  disconnect_ = true;
  if (send_no_carrier) result(code_no_carrier, "NO CARRIER");
}

bool HayesCore::caller_arrived(int64_t now) {
  if (state_ != State::idle || off_hook_ || host_to_hang_up_) return false;
  rings_ = 0;
  s_[1] = 0;
  // Drops what an earlier call may have left unsent, so that it can't reach this caller.
  to_caller_.clear();
  switch (mode_) {
    case AnswerMode::fax:
      answer(now);  // the FAX software's carrier comes up as soon as the caller is there
      break;
    case AnswerMode::isdn:
      state_ = State::ringing;
      ri_ = true;
      next_ring_ = now + ring_period_ms;
      // With DTR already high there will be no rising edge for set_dtr to answer on, so the call
      // is answered here.
      if (dtr_) answer(now);
      break;
    case AnswerMode::hayes:
      state_ = State::ringing;
      // A ring that is due now makes the tick below send the first RING without waiting a period.
      next_ring_ = now;
      tick(now);
      break;
  }
  return true;
}

void HayesCore::caller_left(int64_t) {
  switch (state_) {
    case State::idle:
      break;
    // The call was never answered, so the host has nothing to hang up and the line is free again
    // at once.
    case State::ringing:
      state_ = State::idle;
      ri_ = false;
      rings_ = 0;
      s_[1] = 0;
      break;
    case State::answering:
    case State::online:
    case State::online_command:
      to_caller_.clear();  // nobody is there to take it
      state_ = State::idle;
      host_to_hang_up_ = true;
      plus_count_ = 0;
      held_for_terminal_.clear();
      result(code_no_carrier, "NO CARRIER");
      break;
  }
}

void HayesCore::caller_bytes(const uint8_t* data, std::size_t n, int64_t) {
  if (state_ == State::online) {
    to_terminal_.append(data, n);
  } else if (state_ == State::online_command) {
    // Once the store is full, further bytes are dropped and the oldest are the ones kept for ATO.
    std::size_t room = max_held > held_for_terminal_.size() ? max_held - held_for_terminal_.size() : 0;
    held_for_terminal_.append(data, n < room ? n : room);
  }
  // Before the call is answered, nothing the caller sends reaches the host.
}

void HayesCore::set_dtr(bool high, int64_t now) {
  // Only changes of DTR count; repeating the present level has no effect.
  if (high == dtr_) return;
  dtr_ = high;
  if (!high) host_to_hang_up_ = false;  // the host hangs up: the line is free for the next caller
  bool in_call = state_ == State::answering || state_ == State::online ||
                 state_ == State::online_command;
  if (high) {
    if (mode_ == AnswerMode::isdn && state_ == State::ringing) answer(now);
    return;
  }
  if (!in_call) return;
  // Outside Hayes mode a DTR drop ends the call whatever &D says, and the host gets no result
  // text.
  if (mode_ != AnswerMode::hayes) {
    hang_up_call(false);
    return;
  }
  switch (dtr_mode_) {
    case 0:
      break;
    case 1:
      // With &D1 a call still being answered is left to complete.
      if (state_ == State::online) {
        state_ = State::online_command;
        plus_count_ = 0;
        result(code_ok, "OK");
      }
      break;
    case 3:
      // Hanging up comes before the reset so that NO CARRIER still follows the host's own Q and V
      // settings.
      hang_up_call(true);
      reset_profile();
      break;
    default:
      hang_up_call(true);
      break;
  }
}

void HayesCore::tick(int64_t now) {
  if (state_ == State::ringing) {
    if (mode_ == AnswerMode::isdn) {
      while (state_ == State::ringing && now >= next_ring_) {
        // Here the first period passes before a ring is counted, so a caller arriving at 0 is
        // given up at 60000, when the tenth is reached.
        if (++rings_ >= max_rings) {
          to_caller_.append("\r\nNO ANSWER\r\n");
          hang_up_call(false);
        }
        next_ring_ += ring_period_ms;
      }
    } else {
      if (ri_ && now >= ring_off_) ri_ = false;
      while (state_ == State::ringing && now >= next_ring_) {
        // The first ring came on arrival, so the tenth falls at 54000 and the caller hears NO
        // ANSWER one period later, at 60000.
        if (rings_ >= max_rings) {
          to_caller_.append("\r\nNO ANSWER\r\n");
          hang_up_call(false);
          break;
        }
        ++rings_;
        s_[1] = static_cast<uint8_t>(rings_);
        result(code_ring, "RING");
        ri_ = true;
        // Both times are derived from the scheduled ring and not from now, so a late tick doesn't
        // shift the cadence; the loop makes up the rings it missed.
        ring_off_ = next_ring_ + ring_on_ms;
        next_ring_ += ring_period_ms;
        // With S0=2 and a caller arriving at 0, the second ring at 6000 answers. An S0 above 10
        // has no effect, as ringing ends first. Answering changes the state, which ends the loop.
        if (s_[0] > 0 && rings_ >= s_[0]) answer(now);
      }
    }
  }
  if (state_ == State::answering && now >= connect_at_) go_online(now);
  // The escape takes effect only after silence behind the third character. More data before this
  // check resets the count and the call stays on line.
  if (state_ == State::online && plus_count_ == 3 && now - last_plus_ >= guard_ms()) {
    plus_count_ = 0;
    state_ = State::online_command;
    result(code_ok, "OK");
  }
}

int64_t HayesCore::next_timer() const {
  int64_t t = -1;
  auto consider = [&t](int64_t at) {
    // The negative start value means nothing is pending yet. A moment already past is returned
    // unchanged and means that tick is due.
    if (t < 0 || at < t) t = at;
  };
  if (state_ == State::ringing) {
    consider(next_ring_);
    // In ISDN mode RI stays on for as long as it rings, so there is no moment to turn it off.
    if (ri_ && mode_ == AnswerMode::hayes) consider(ring_off_);
  }
  if (state_ == State::answering) consider(connect_at_);
  if (state_ == State::online && plus_count_ == 3) consider(last_plus_ + guard_ms());
  return t;
}

void HayesCore::terminal_bytes(const uint8_t* data, std::size_t n, int64_t now) {
  std::size_t i = 0;
  // The state is looked at again before each command byte because a command can change it: in
  // "ATO", carriage return, "hello", the last five bytes already go to the caller as data.
  while (i < n) {
    if (state_ == State::answering) return;  // the modem is busy answering: keys are not read
    if (state_ == State::online) {
      data_to_caller(data + i, n - i, now);
      return;
    }
    command_byte(data[i++], now);
  }
}

void HayesCore::data_to_caller(const uint8_t* data, std::size_t n, int64_t now) {
  // A value above 127 in S2 switches escape detection off.
  uint8_t escape = s_[2];
  // Nothing here can start an escape when no escape character is under way and the line has not
  // been quiet for the guard time (the usual case in the middle of a stream of data).
  if (plus_count_ == 0 && (escape > 127 || now - last_data_ < guard_ms() ||
                           std::memchr(data, escape, n) == nullptr)) {
    to_caller_.append(data, n);
    last_data_ = now;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    // The first escape character needs a guard time of silence before it, the next two must each
    // follow within one. With S12=50 (1000 ms) and data last sent at 3000, escapes at 5000, 5200
    // and 5400 count, and tick enters command mode at 6400. A fourth one resets the count.
    bool counts = b == escape && plus_count_ < 3 &&
                  (plus_count_ > 0 ? now - last_plus_ < guard_ms() : now - last_data_ >= guard_ms());
    if (counts) {
      ++plus_count_;
      last_plus_ = now;
    } else {
      plus_count_ = 0;
    }
    last_data_ = now;
    // Escape characters are passed on as well, since it isn't known yet whether the sequence will
    // be completed.
    to_caller_.push(b);
  }
}

void HayesCore::command_byte(uint8_t c, int64_t now) {
  if (echo_) to_terminal_.push(c);
  if (!line_started_) {
    // The pair is recognised anywhere in the stream and in either case, so noise before it does no
    // harm.
    if ((c == 'T' || c == 't') && (prev_command_byte_ == 'A' || prev_command_byte_ == 'a')) {
      line_started_ = true;
      line_.clear();
      line_overflow_ = false;
      c = 0;
    }
    prev_command_byte_ = c;
    return;
  }
  // The end and backspace characters are tested before the control-character filter below, which
  // would otherwise swallow their usual values 13 and 8.
  if (c == s_[3]) {
    line_started_ = false;
    prev_command_byte_ = 0;
    if (line_overflow_) {
      result(code_error, "ERROR");
    } else {
      execute(line_, now);
    }
    return;
  }
  if (c == s_[5]) {
    if (!line_.empty()) line_.pop_back();
    return;
  }
  if (c < 32 || c == 127) return;
  if (c == ' ') return;
  if (line_.size() >= max_command) {
    // The 61st character spoils the whole line: none of it is executed, and backspacing doesn't
    // clear the mark.
    line_overflow_ = true;
    return;
  }
  line_.push_back(static_cast<char>(std::toupper(c)));
}

// Commands run from left to right and take effect at once, so those ahead of an error stay in
// force: "E0K" turns echo off and then reports ERROR. A line that runs to its end gets a single
// OK, even when it is empty.
void HayesCore::execute(const std::string& line, int64_t now) {
  std::size_t pos = 0;
  bool in_call = state_ == State::online || state_ == State::online_command;
  while (pos < line.size()) {
    char cmd = line[pos++];
    switch (cmd) {
      case 'A':
        if (state_ == State::ringing) {
          answer(now);
          // In Hayes mode go_online reports CONNECT after the handshake; in the other modes it
          // says nothing, so the result is given here.
          if (mode_ != AnswerMode::hayes) connect_result();
        } else {
          result(code_no_carrier, "NO CARRIER");
        }
        return;  // the rest of the line is not read
      case 'O':
        read_number(line, pos, 0);
        if (state_ == State::online_command) {
          state_ = State::online;
          // The guard time starts afresh, and CONNECT goes out ahead of the data held back
          // meanwhile.
          last_data_ = now;
          plus_count_ = 0;
          connect_result();
          to_terminal_.append(held_for_terminal_.front(), held_for_terminal_.size());
          held_for_terminal_.clear();
        } else {
          result(code_no_carrier, "NO CARRIER");
        }
        return;
      case 'H': {
        int v = read_number(line, pos, 0);
        if (v > 1) {
          result(code_error, "ERROR");
          return;
        }
        // The host asked for this hang-up, so it gets the closing OK and no NO CARRIER. A call
        // that is still ringing goes on ringing.
        if (v == 0 && in_call) {
          hang_up_call(false);
          in_call = false;
        }
        if (v == 0) host_to_hang_up_ = false;
        off_hook_ = v == 1;  // off hook: a caller gets a busy line
        break;
      }
      case 'Z':
        read_number(line, pos, 0);
        if (in_call) {
          hang_up_call(false);
          in_call = false;
        }
        off_hook_ = false;
        host_to_hang_up_ = false;
        // This also lifts Q1 and V0, so the closing OK is sent in words whatever was set before.
        reset_profile();
        break;
      case 'E':
      case 'V':
      case 'Q': {
        int v = read_number(line, pos, 0);
        if (v > 1) {
          result(code_error, "ERROR");
          return;
        }
        if (cmd == 'E') echo_ = v == 1;
        if (cmd == 'V') verbose_ = v == 1;
        // Takes effect for this very line: ATQ1 gets no OK, while ATQ0 does.
        if (cmd == 'Q') quiet_ = v == 1;
        break;
      }
      case 'M':
      case 'L':
      case 'X':
        read_number(line, pos, 0);  // speaker and result-set choices: nothing to do here
        break;
      case 'I': {
        int v = read_number(line, pos, 0);
        if (v > 9) {
          result(code_error, "ERROR");
          return;
        }
        if (!quiet_) to_terminal_.append("\r\nPelicove virtual modem\r\n");
        break;
      }
      case 'S': {
        // The default of -1 tells a missing register number from S0. A register with neither "?"
        // nor "=" after it is an error too.
        int reg = read_number(line, pos, -1);
        if (reg < 0 || reg >= static_cast<int>(s_.size()) || pos >= line.size()) {
          result(code_error, "ERROR");
          return;
        }
        if (line[pos] == '?') {
          ++pos;
          if (!quiet_) {
            char text[16];
            std::snprintf(text, sizeof text, "\r\n%03d\r\n", s_[static_cast<std::size_t>(reg)]);
            to_terminal_.append(text);
          }
        } else if (line[pos] == '=') {
          ++pos;
          // "S0=" without a number stores 0.
          int v = read_number(line, pos, 0);
          if (v > 255) {
            result(code_error, "ERROR");
            return;
          }
          s_[static_cast<std::size_t>(reg)] = static_cast<uint8_t>(v);
        } else {
          result(code_error, "ERROR");
          return;
        }
        break;
      }
      case '&': {
        // A lone "&" at the end of the line yields a zero character, which matches no option and
        // ends in ERROR. A missing number counts as 0, so "&F" is the same as "&F0".
        char sub = pos < line.size() ? line[pos++] : '\0';
        int v = read_number(line, pos, 0);
        if (sub == 'F' && v == 0) {
          reset_profile();
        } else if (sub == 'C' && v <= 1) {
          dcd_mode_ = v;
        } else if (sub == 'D' && v <= 3) {
          dtr_mode_ = v;
        } else {
          result(code_error, "ERROR");
          return;
        }
        break;
      }
      default:
        result(code_error, "ERROR");
        return;
    }
  }
  result(code_ok, "OK");
}

}  // namespace platform
