// Connects the UART at a base address to the Linux side of its line: a tty device or the built-in
// virtual modem (DEVICE:). Called once at start-up, before the port is opened.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class LineKind { tty, telnet, tcp };

struct LineTarget {
  LineKind kind;
  const char* path;   // tty device
  const char* host;   // virtual modem: address to listen on
  uint16_t port;      // virtual modem: TCP port
};

// Returns true when the line is ready; otherwise writes why into error (at most error_size bytes).
bool attach_line(uint16_t base_port, const LineTarget& target, char* error, std::size_t error_size);
// Releases the line (closes the device or the listening socket).
void detach_line();

}  // namespace platform
