#include "modem/caller_relay.h"

#include <algorithm>
#include <array>

#include "config/session_state.h"
#include "config/settings.h"
#include "modem/caller_line.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/uart/uart_relay.h"
#include "serial/serial_port.h"

namespace {

// What a modem says in command mode (result lines, RING) is made of these.
bool modem_talk(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\r' || c == '\n';
}

// Passes everything through and listens to the caller's bytes for the modem's "NO CARRIER".
class HangUpWatch final : public platform::RelayLine {
 public:
  HangUpWatch(platform::RelayLine& line, bool typed_text) : line_(line), typed_text_(typed_text) {}

  std::size_t receive(uint8_t* out, std::size_t max) override {
    // What the driver had received and nobody read before it stepped aside comes first: the
    // caller's first bytes to the program, or the modem's "NO CARRIER" when he went just before.
    std::size_t n = 0;
    if (!unread_begun_ && max > 0) {
      unread_begun_ = true;
      // The second half of the Enter that chose the program (CR LF, CR NUL) is no byte for it.
      const bool enter_end = caller_line_at_enter_end();
      const int c = serial_take_unread(session.port);
      if (c >= 0 && !(enter_end && (c == '\n' || c == 0))) out[n++] = static_cast<uint8_t>(c);
    }
    for (int c; n < max && (c = serial_take_unread(session.port)) >= 0;) out[n++] = static_cast<uint8_t>(c);
    n += line_.receive(out + n, max - n);
    for (std::size_t i = 0; i < n; ++i) {
      if (typed_text_) {
        caller_line_hears(out[i]);
        continue;
      }
      // A byte that is neither modem talk nor the echo of what the program sent lately is his:
      // his transfer goes on. (A modem in command mode echoes what reaches it after the hang-up.)
      if (suspect_ && !modem_talk(out[i]) && sent_count_[out[i]] == 0) suspect_ = false;
      if (caller_line_sees_no_carrier(out[i])) {
        suspect_ = true;
        suspect_since_ = platform::clock().monotonic_ms();
      }
    }
    return n;
  }
  std::size_t transmit(const uint8_t* data, std::size_t n) override {
    // Nothing more goes to what may be a modem in command mode, until the caller is heard again.
    if (suspect_) return 0;
    const std::size_t sent = line_.transmit(data, n);
    for (std::size_t i = 0; i < sent; ++i) remember_sent(data[i]);
    return sent;
  }
  bool connected() override {
    if (suspect_ && platform::clock().monotonic_ms() - suspect_since_ >= CallerRelay::no_carrier_confirm_ms) {
      note_caller_gone();
    }
    return !caller_is_gone() && line_.connected();
  }
  int wake_fd() override { return line_.wake_fd(); }

  // The program has ended while a "NO CARRIER" line stood unanswered: the rest of the
  // confirmation is waited out here, listening to the line alone, so that a hang-up the program
  // noticed first (or that ended it) still ends the call.
  void confirm_hang_up() {
    auto& clock = platform::clock();
    const int64_t until = suspect_since_ + CallerRelay::no_carrier_confirm_ms;
    uint8_t drop[256];
    while (suspect_ && !caller_is_gone() && !platform::stop_signalled()) {
      if (receive(drop, sizeof drop) > 0) continue;
      if (!connected()) break;  // the confirmation's time is over: the caller is gone
      // Woken by the line's bytes or at most every 50 ms (a line without an activity signal).
      clock.wait_until(std::min(until, clock.monotonic_ms() + 50));
    }
  }

 private:
  platform::RelayLine& line_;
  bool typed_text_;
  bool unread_begun_ = false;  // the driver's unread bytes have begun to be taken
  bool suspect_ = false;  // a "NO CARRIER" line came and nothing of a transfer since
  int64_t suspect_since_ = 0;

  // The last bytes sent to the line, and how often each value stands among them: what a modem
  // that has dropped to command mode may still echo.
  static constexpr std::size_t sent_window = 4096;
  std::array<uint8_t, sent_window> sent_{};
  std::size_t sent_at_ = 0;
  std::size_t sent_held_ = 0;
  std::array<uint16_t, 256> sent_count_{};

  void remember_sent(uint8_t c) {
    if (sent_held_ == sent_window) --sent_count_[sent_[sent_at_]];
    else ++sent_held_;
    sent_[sent_at_] = c;
    ++sent_count_[c];
    sent_at_ = (sent_at_ + 1) % sent_window;
  }
};

}  // namespace

CallerRelay::CallerRelay(bool typed_text) : line_(platform::line_relay()) {
  if (line_ == nullptr && session.port != nullptr) {
    owned_ = platform::uart_relay_line(session.port->base_port, settings.use_carrier_detect == 1);
    line_ = owned_.get();
  }
  if (line_ != nullptr && session.local_logon == 0) {
    watched_ = std::make_unique<HangUpWatch>(*line_, typed_text);
    line_ = watched_.get();
  }
}

CallerRelay::~CallerRelay() = default;

platform::RelayResult CallerRelay::run(const platform::ChildStarter& start, platform::ChildEnd end) {
  if (line_ == nullptr || (session.local_logon == 0 && caller_is_gone())) {
    platform::RelayResult none;
    none.caller_gone = line_ != nullptr;
    return none;
  }
  platform::RelayResult result = platform::run_relayed(start, end, *line_);
  if (watched_ != nullptr && !result.caller_gone && !result.idle) {
    static_cast<HangUpWatch*>(watched_.get())->confirm_hang_up();
    result.caller_gone = caller_is_gone();
  }
  if (session.local_logon == 0 && (result.caller_gone || result.idle)) note_caller_gone();
  return result;
}
