#include "modem/caller_relay.h"

#include "config/settings.h"
#include "host/session_state.h"
#include "platform/line/uart_relay.h"
#include "serial/serial_port.h"

CallerRelay::CallerRelay() : line_(platform::line_relay()) {
  if (line_ == nullptr && session.port != nullptr) {
    owned_ = platform::uart_relay_line(session.port->base_port, settings.use_carrier_detect == 1);
    line_ = owned_.get();
  }
}
