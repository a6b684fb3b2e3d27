// The caller's line for a relay (an external program on the line while the driver steps aside):
// the line's own relay when it has one, else one through the UART of the open port. The caller
// counts as gone when the carrier drops only where CARRIER: Y says the carrier can be trusted.
#pragma once

#include <memory>

#include "platform/line/relay.h"

class CallerRelay {
 public:
  // typed_text: what the caller sends is typing (a shell), so a "NO CARRIER" line among it is the
  // modem's and ends the relay as a lost carrier does.
  explicit CallerRelay(bool typed_text = false);
  ~CallerRelay();
  // Null when the line has no relay and no port is open.
  platform::RelayLine* line() const { return line_; }

 private:
  std::unique_ptr<platform::RelayLine> owned_;
  std::unique_ptr<platform::RelayLine> watched_;
  platform::RelayLine* line_ = nullptr;
};
