/*
 * Owns the one attached UART and, through it, the line. Attaching checks the target, opens the
 * kind of line it asks for and only then replaces the UART attached before, so a failed attempt
 * leaves that one running. The line_ functions forward to the line with interrupts disabled,
 * because the interrupt thread works on it under the same lock; with nothing attached they do
 * nothing.
 */
#include "platform/uart/attach.h"

#include <cstdio>

#include "platform/clock/clock.h"
#include "platform/io/io_bus.h"
#include "platform/line/modem_line.h"
#include "platform/line/net_address.h"
#include "platform/line/tty_line.h"
#include "platform/uart/uart8250.h"
#include "platform/video/conio.h"

namespace platform {

namespace {

std::unique_ptr<Uart8250> attached;

// The old UART goes first: its stop() unmaps its ports, which must happen before start() maps
// base_port for the new one.
void bind(uint16_t base_port, std::unique_ptr<Line> line, bool synchronous) {
  detach_line();
  attached = std::make_unique<Uart8250>(
      base_port, std::move(line),
      synchronous ? Uart8250::Delivery::synchronous : Uart8250::Delivery::thread);
  attached->start();
}

// Said at start-up, on the console and in the headless output.
void warn_no_status_lines(const char* path) {
  ConPriority warning(LinePriority::warning);
  con_printf("Serial device %s has no modem-status lines (DCD, RI): the carrier is taken as always "
             "on and no ring is seen. CARRIER: Y cannot notice a caller who hangs up (the modem's "
             "NO CARRIER text and the idle time-out still end the call); FAX: Y starts a call with "
             "the first byte from the line; ISDN: Y never answers a call.\n",
             path);
}

}  // namespace

bool check_line_target(const LineTarget& target, char* error, std::size_t error_size) {
  if (target.kind == LineKind::tty) {
    if (target.listen_fd >= 0) {
      std::snprintf(error, error_size, "A socket was passed, but the line is serial device %s",
                    target.path != nullptr ? target.path : "");
      return false;
    }
    if (target.path == nullptr || target.path[0] == '\0') {
      std::snprintf(error, error_size, "No serial device named");
      return false;
    }
    return TtyLine::check_device(target.path, error, error_size);
  }
  if (target.listen_fd >= 0) return true;  // the socket's own address counts, not DEVICE:'s
  const char* address = (target.host == nullptr || target.host[0] == '\0') ? "127.0.0.1" : target.host;
  sockaddr_storage addr{};
  socklen_t length = 0;
  if (!numeric_address(address, target.port, addr, length)) {
    std::snprintf(error, error_size, "Not an IPv4 or IPv6 address for the virtual modem: %s", address);
    return false;
  }
  return true;
}

bool attach_line(uint16_t base_port, const LineTarget& target, char* error, std::size_t error_size) {
  if (!check_line_target(target, error, error_size)) return false;
  std::unique_ptr<Line> line;
  if (target.kind == LineKind::tty) {
    std::unique_ptr<TtyLine> tty = TtyLine::open_device(target.path, error, error_size);
    // Whether the device has status lines is known only once it is open. A failed open leaves tty
    // null, skips the warning and ends at the shared check below.
    if (tty && !tty->has_status_lines()) warn_no_status_lines(target.path);
    line = std::move(tty);
  } else if (target.listen_fd >= 0) {
    line = VirtualModemLine::adopt(target.listen_fd, target.kind == LineKind::telnet, error, error_size);
  } else {
    line = VirtualModemLine::listen(target.host, target.port, target.kind == LineKind::telnet, error,
                                    error_size);
  }
  if (!line) return false;
  bind(base_port, std::move(line), false);
  return true;
}

// Skips check_line_target, since the caller has already built the line. It must not be null:
// start() uses it at once.
void attach_custom_line(uint16_t base_port, std::unique_ptr<Line> line, bool synchronous) {
  bind(base_port, std::move(line), synchronous);
}

void detach_line() {
  if (attached) {
    // stop() joins the interrupt thread, so that thread no longer uses the line when reset()
    // destroys it. A second call finds attached null and returns.
    attached->stop();
    attached.reset();
  }
}

// The pointer is borrowed: it is no longer valid after detach_line or the next successful attach.
Line* attached_line() { return attached ? &attached->line() : nullptr; }

bool line_take_notice(char* out, std::size_t size) {
  if (!attached) return false;
  disable_interrupts();
  bool got = attached->line().take_notice(out, size);
  enable_interrupts();
  return got;
}

bool line_take_alert(char* out, std::size_t size) {
  if (!attached) return false;
  disable_interrupts();
  bool got = attached->line().take_alert(out, size);
  enable_interrupts();
  return got;
}

// The limit is handed to the current line and not kept here, so it has to be set after attaching,
// and again after a new attach.
void line_set_logon_limit(int failures, int minutes) {
  if (!attached) return;
  disable_interrupts();
  attached->line().set_logon_limit(failures, minutes);
  enable_interrupts();
}

void line_call_begins() {
  if (!attached) return;
  disable_interrupts();
  attached->line().call_begins();
  enable_interrupts();
}

void line_call_ends() {
  if (!attached) return;
  disable_interrupts();
  attached->line().call_ends();
  enable_interrupts();
}

void line_logon_failed() {
  if (!attached) return;
  char note[200] = "";
  disable_interrupts();
  // The note is filled under the lock but printed after its release, so that console output does
  // not hold up the interrupt thread.
  bool locked = attached->line().logon_failed(clock().monotonic_ms(), note, sizeof note);
  enable_interrupts();
  if (!locked) return;
  ConHostMessage own;  // the host's own message: it reaches the headless output during a call too
  ConPriority warning(LinePriority::warning);
  // The note is an argument and not the format, so a percent sign in it is printed as it stands.
  con_printf("%s\n", note);
}

}  // namespace platform
