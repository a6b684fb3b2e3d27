// The relay's view of the caller's line: the line under the UART at a base address, reached while
// the serial driver has stepped aside.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/line/relay.h"

namespace platform {

// Null when no UART answers at the base address. With watch_carrier the caller counts as gone
// once the line's carrier (DCD) drops; without it only the host's stop ends a relay early.
std::unique_ptr<RelayLine> uart_relay_line(uint16_t base_port, bool watch_carrier);

}  // namespace platform
