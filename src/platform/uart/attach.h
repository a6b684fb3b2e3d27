// Connects the UART at a base address to the Linux side of its line: a tty device or the built-in
// virtual modem (DEVICE:). Called once at start-up, before the port is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/line/line.h"

namespace platform {

enum class LineKind { tty, telnet, tcp };

struct LineTarget {
  LineKind kind;
  const char* path;   // tty device
  const char* host;   // virtual modem: address to listen on (null or empty: 127.0.0.1)
  uint16_t port;      // virtual modem: TCP port
  int listen_fd = -1; // virtual modem: a listening socket passed by the service manager, used
                      // instead of binding host:port (-1: none)
};

// What start-up can know of the target without opening it: a tty path that names no device the
// host may open, a virtual modem address that is not numeric, a passed socket on a line that is no
// virtual modem. Writes the message start-up would stop with into error and returns false; opens,
// binds and touches nothing.
bool check_line_target(const LineTarget& target, char* error, std::size_t error_size);

// Returns true when the line is ready; otherwise writes why into error (at most error_size bytes).
// The line's interrupt thread runs from here until detach_line.
bool attach_line(uint16_t base_port, const LineTarget& target, char* error, std::size_t error_size);
// Releases the line (stops its interrupt thread, closes the device or the sockets).
void detach_line();

// For tests and benchmarks: attaches any line. synchronous: interrupts are delivered on the
// calling thread (see Uart8250) instead of by an interrupt thread.
void attach_custom_line(uint16_t base_port, std::unique_ptr<Line> line, bool synchronous);
// The attached line (null when none); use it only with the interrupt lock held or the UART idle.
Line* attached_line();

// Takes a notice for the operator from the line (a caller's address); false when there is none.
bool line_take_notice(char* out, std::size_t size);
// Takes a warning for the operator from the line (a caller refused); false when there is none.
bool line_take_alert(char* out, std::size_t size);

// The virtual modem answers an address BUSY for minutes after failures failed logons from it
// within minutes (failures 0: never). A serial line has no addresses and ignores this.
void line_set_logon_limit(int failures, int minutes);
// The caller of this call failed to log on (a wrong name or password). Counted against his
// address where the line knows it; when this failure locks the address out, the console says so.
void line_logon_failed();
// A call begins (the caller of the line's current connection is the call's) and ends (after its
// after-call steps). Between the two, line_logon_failed counts against the call's caller, even
// when he has already hung up, and never against a caller who rang since.
void line_call_begins();
void line_call_ends();

}  // namespace platform
