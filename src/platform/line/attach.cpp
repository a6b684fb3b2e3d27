/*
 * Keeps one UART, together with the line behind it, in a file-local pointer that is either empty
 * or holds a started device. Both ways of attaching end in bind, which releases the previous UART
 * before it builds and starts the new one. The remaining functions work through that pointer and
 * do nothing, or return null or false, while it is empty.
 */
#include "platform/line/attach.h"

#include <cstdio>

#include "platform/io/io_bus.h"
#include "platform/line/modem_line.h"
#include "platform/line/tty_line.h"
#include "platform/uart/uart8250.h"

namespace platform {

namespace {

std::unique_ptr<Uart8250> attached;

void bind(uint16_t base_port, std::unique_ptr<Line> line, bool synchronous) {
  detach_line();
  attached = std::make_unique<Uart8250>(
      base_port, std::move(line),
      synchronous ? Uart8250::Delivery::synchronous : Uart8250::Delivery::thread);
  attached->start();
}

}  // namespace

bool attach_line(uint16_t base_port, const LineTarget& target, char* error, std::size_t error_size) {
  std::unique_ptr<Line> line;
  if (target.kind == LineKind::tty) {
    if (target.path == nullptr || target.path[0] == '\0') {
      std::snprintf(error, error_size, "No serial device named");
      return false;
    }
    line = TtyLine::open_device(target.path, error, error_size);
  } else {
    line = VirtualModemLine::listen(target.host, target.port, target.kind == LineKind::telnet, error,
                                    error_size);
  }
  // A failed open returns before bind, so whatever was attached earlier stays attached.
  if (!line) return false;
  bind(base_port, std::move(line), false);
  return true;
}

void attach_custom_line(uint16_t base_port, std::unique_ptr<Line> line, bool synchronous) {
  bind(base_port, std::move(line), synchronous);
}

void detach_line() {
  if (attached) {
    attached->stop();
    attached.reset();
  }
}

Line* attached_line() { return attached ? &attached->line() : nullptr; }

bool line_take_notice(char* out, std::size_t size) {
  if (!attached) return false;
  // The lock is counted per thread, so a caller already holding it may come here too.
  disable_interrupts();
  bool got = attached->line().take_notice(out, size);
  enable_interrupts();
  return got;
}

}  // namespace platform
