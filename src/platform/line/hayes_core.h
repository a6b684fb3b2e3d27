// The Hayes core of the virtual modem: command mode, result codes, S-registers, guard times, and
// the state of the one call (ringing, on line, on-line command mode). It does no I/O and reads no
// clock: time comes in as an argument (monotonic milliseconds) with every event, so everything it
// does can be replayed exactly.
//
// Terminal side: the bytes the host's UART sends (commands, or data in data mode) and the bytes it
// receives (echo, result codes, or the caller's data). Phone side: the caller arriving, his data,
// his leaving; the owner closes his connection when take_disconnect says so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line/byte_queue.h"
#include "platform/line/line.h"

namespace platform {

class HayesCore {
 public:
  // answering: off hook after ATA (or S0 rings), the two modems training; nothing the host or the
  // caller sends passes, and the CONNECT result comes when it is over.
  enum class State { idle, ringing, answering, online, online_command };
  // How long the answer takes in Hayes mode: long enough that the host reads the command's echo
  // and the CONNECT result as two replies, as with a real modem.
  static constexpr int64_t answer_handshake_ms = 2000;

  HayesCore();

  void set_answer_mode(AnswerMode mode) { mode_ = mode; }
  void set_speed(int32_t bps) { speed_ = bps; }
  void set_dtr(bool high, int64_t now);

  // Bytes from the host (the UART's transmitter).
  void terminal_bytes(const uint8_t* data, std::size_t n, int64_t now);
  // A caller connected. False when the line is busy (a call, ringing, off hook, or a call that the
  // caller ended and the host has not hung up yet): the owner gives him busy_text() and closes.
  bool caller_arrived(int64_t now);
  // Bytes from the caller.
  void caller_bytes(const uint8_t* data, std::size_t n, int64_t now);
  // The caller closed his side.
  void caller_left(int64_t now);
  // Lets time pass: rings, auto-answer, the end of a "+++" guard time.
  void tick(int64_t now);
  // The next moment tick has something to do; -1 for none.
  int64_t next_timer() const;

  // Bytes for the host's UART receiver and for the caller.
  ByteQueue& to_terminal() { return to_terminal_; }
  ByteQueue& to_caller() { return to_caller_; }
  // True once when the caller's connection is to be closed (after to_caller has been sent).
  bool take_disconnect();
  static const char* busy_text() { return "\r\nBUSY\r\n"; }

  // True from the end of a call that the caller ended until the host has hung up in turn: the
  // owner leaves new callers waiting (they are taken, and ring, once the host has hung up).
  bool awaiting_host() const { return host_to_hang_up_; }

  uint8_t status() const;  // MSR bits: DCD, RI, DSR, CTS
  State state() const { return state_; }
  bool echo() const { return echo_; }
  int s_register(int n) const { return s_[static_cast<std::size_t>(n)]; }

 private:
  void reset_profile();
  void command_byte(uint8_t c, int64_t now);
  void execute(const std::string& line, int64_t now);
  void result(int code, const char* verbose);
  void connect_result();
  void answer(int64_t now);
  void go_online(int64_t now);
  void hang_up_call(bool send_no_carrier);
  void data_to_caller(const uint8_t* data, std::size_t n, int64_t now);
  int64_t guard_ms() const { return static_cast<int64_t>(s_[12]) * 20; }

  AnswerMode mode_ = AnswerMode::hayes;
  State state_ = State::idle;
  int32_t speed_ = 2400;
  bool dtr_ = false;
  std::array<uint8_t, 100> s_{};
  bool echo_ = true;
  bool verbose_ = true;
  bool quiet_ = false;
  bool off_hook_ = false;  // ATH1: the line is busy for callers until ATH0 or ATZ
  // The caller ended the call: until the host hangs up in turn (DTR dropping, ATH0, ATZ), it may
  // still be writing the call's last text into command mode, which is read as commands (an
  // "at ... a" in it would answer a new caller, and the host's restart would then reach him
  // instead of the modem); so no new caller is let in until then.
  bool host_to_hang_up_ = false;
  int dcd_mode_ = 1;  // &C
  int dtr_mode_ = 2;  // &D
  std::string line_;
  bool line_started_ = false;  // "A" seen: collecting after "AT"
  uint8_t prev_command_byte_ = 0;
  bool line_overflow_ = false;

  // Ringing.
  int rings_ = 0;
  int64_t next_ring_ = 0;
  int64_t connect_at_ = 0;  // the end of the answer's handshake
  int64_t ring_off_ = 0;
  bool ri_ = false;
  // Escape: guard time before, three escape characters, guard time after.
  int64_t last_data_ = -1000000;
  int plus_count_ = 0;
  int64_t last_plus_ = 0;

  bool disconnect_ = false;
  ByteQueue to_terminal_;
  ByteQueue to_caller_;
  ByteQueue held_for_terminal_;  // caller's data that came in on-line command mode
};

}  // namespace platform
