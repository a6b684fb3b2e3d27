/*
 * Adapts the UART found at a base address to the relay's line interface, passing bytes through the
 * UART's own relay calls. The adapter keeps a reference, so the UART must outlive it.
 */
#include "platform/uart/uart_relay.h"

#include "platform/io/io_bus.h"
#include "platform/line/line.h"
#include "platform/uart/uart8250.h"

namespace platform {
namespace {

class UartRelayLine final : public RelayLine {
 public:
  UartRelayLine(Uart8250& uart, bool watch_carrier) : uart_(uart), watch_carrier_(watch_carrier) {}

  std::size_t receive(uint8_t* out, std::size_t max) override { return uart_.relay_receive(out, max); }
  std::size_t transmit(const uint8_t* data, std::size_t n) override { return uart_.relay_transmit(data, n); }
  bool connected() override {
    if (!watch_carrier_) return true;
    // Receive and transmit take the interrupt lock inside the UART; this direct look at the line
    // has to keep interrupts out itself.
    disable_interrupts();
    const bool carrier = (uart_.line().modem_status() & msr_dcd) != 0;
    enable_interrupts();
    return carrier;
  }

 private:
  Uart8250& uart_;
  bool watch_carrier_;
};

}  // namespace

std::unique_ptr<RelayLine> uart_relay_line(uint16_t base_port, bool watch_carrier) {
  Uart8250* uart = uart_at(base_port);
  if (uart == nullptr) return nullptr;
  return std::make_unique<UartRelayLine>(*uart, watch_carrier);
}

}  // namespace platform
