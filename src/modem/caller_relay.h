// The caller's line for a relay (an external program on the line while the driver steps aside):
// the line's own relay when it has one, else one through the UART of the open port.
//
// Whether the caller is still there is decided as at the prompts (modem/caller_line.h), in every
// configuration: the carrier where CARRIER: Y says it can be trusted, and the modem's "NO CARRIER"
// line among the caller's bytes. In typed text (a shell) that line ends the call at once. In a
// transfer's bytes it could be a file's text, so there it is confirmed: from that line on nothing
// more goes to the modem, and when the caller sends nothing but modem talk (capital letters,
// digits, blanks, line ends) for no_carrier_confirm_ms, he is gone; any other byte is his transfer
// going on, and the held output goes on too. A program that ends by itself while that line stands
// unanswered (it gave up on what the modem said) leaves the rest of the confirmation to be waited
// out on the line alone. What the driver had received and nobody read before it stepped aside is
// the first thing the relay hears. A program that moves nothing either way for
// relay_idle_limit_ms (platform/line/relay.h) is ended, and the caller counts as gone then too.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/line/relay.h"

class CallerRelay {
 public:
  static constexpr int64_t no_carrier_confirm_ms = 3000;

  // typed_text: what the caller sends is typing (a shell).
  explicit CallerRelay(bool typed_text = false);
  ~CallerRelay();
  // Null when the line has no relay and no port is open.
  platform::RelayLine* line() const { return line_; }
  // Runs the program relayed on the line (the serial driver must have stepped aside). Nothing is
  // started when the caller is already gone. When the relay ends because the caller went or nothing
  // moved, the call is lost from here on (every prompt gives up, the call is logged "Off
  // abnormally").
  platform::RelayResult run(const platform::ChildStarter& start, platform::ChildEnd end);

 private:
  std::unique_ptr<platform::RelayLine> owned_;
  std::unique_ptr<platform::RelayLine> watched_;
  platform::RelayLine* line_ = nullptr;
};
