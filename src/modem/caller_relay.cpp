#include "modem/caller_relay.h"

#include "config/session_state.h"
#include "config/settings.h"
#include "modem/caller_line.h"
#include "platform/uart/uart_relay.h"
#include "serial/serial_port.h"

namespace {

// Passes everything through and listens to the caller's bytes for the modem's "NO CARRIER".
class HangUpWatch final : public platform::RelayLine {
 public:
  explicit HangUpWatch(platform::RelayLine& line) : line_(line) {}
  std::size_t receive(uint8_t* out, std::size_t max) override {
    const std::size_t n = line_.receive(out, max);
    for (std::size_t i = 0; i < n; ++i) caller_line_hears(out[i]);
    return n;
  }
  std::size_t transmit(const uint8_t* data, std::size_t n) override { return line_.transmit(data, n); }
  bool connected() override { return !caller_is_gone() && line_.connected(); }
  int wake_fd() override { return line_.wake_fd(); }

 private:
  platform::RelayLine& line_;
};

}  // namespace

CallerRelay::CallerRelay(bool typed_text) : line_(platform::line_relay()) {
  if (line_ == nullptr && session.port != nullptr) {
    owned_ = platform::uart_relay_line(session.port->base_port, settings.use_carrier_detect == 1);
    line_ = owned_.get();
  }
  if (typed_text && line_ != nullptr && session.local_logon == 0) {
    watched_ = std::make_unique<HangUpWatch>(*line_);
    line_ = watched_.get();
  }
}

CallerRelay::~CallerRelay() = default;
