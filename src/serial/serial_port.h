// The interrupt-driven 8250 UART driver: receive and transmit rings filled and drained by the
// interrupt handler, speed and framing, modem control and status lines.
//
// The handler and the foreground share only the two rings. Each ring has one producer and one
// consumer, each writing only its own position; a byte is stored before its position is published.
// The foreground disables interrupts only around the few register writes that must not meet the
// handler (starting transmission, the direct write to an idle transmitter, suspend and resume).
#pragma once

#include <atomic>
#include <cstdint>

constexpr int ring_size = 1024;  // each ring holds at most ring_size - 1 bytes

// Each ring position sits on a cache line of its own, next to its owner's last look at the other
// side's position (looked at again only when the ring seems full or empty), so that the handler and
// the foreground do not slow each other down on every byte.
struct SerialPort {
  uint32_t saved_vector;  // handler installed on vector before open (an opaque vector token)
  uint16_t base_port;
  uint16_t irq_mask;
  uint16_t vector;
  int rx_limit;
  int tx_limit;
  uint8_t rx_buffer[ring_size];
  uint8_t tx_buffer[ring_size];
  alignas(64) std::atomic<int> rx_put;  // the byte stored last (the handler's)
  int rx_get_seen;                      // the handler's last look at rx_get
  alignas(64) std::atomic<int> rx_get;  // the byte taken last (the foreground's)
  int rx_put_seen;                      // the foreground's last look at rx_put
  alignas(64) std::atomic<int> tx_put;  // the foreground's
  int tx_get_seen;
  alignas(64) std::atomic<int> tx_get;  // the handler's
  int tx_put_seen;
  // Set by the UART model while it holds the line back for room in the receive ring (null without
  // a model): bytes taken then go through serial_get's slow path, which tells it of the room.
  const std::atomic<bool>* rx_held;
  // The call's side of the line, kept by the foreground only (see serial_begin_call).
  bool in_call;            // a remote call is in data mode: the watches below apply
  bool output_closed;      // the line is gone: what the call sends is dropped
  int stall_get;           // tx_get when the transmit ring was last found full
  int64_t stall_since_ms;  // since when it has been full without moving; 0 for not full
  bool suspended;          // the driver has stepped aside (serial_suspend) and the handler is off
};

// Output that the far end takes none of for this long means the caller has gone.
constexpr int64_t transmit_stall_limit_ms = 60000;

// The port the interrupt handler serves, and the Ctrl-C/Ctrl-Break handler found at open.
extern SerialPort* active_port;
extern uint32_t saved_break_vector;

SerialPort* serial_open(uint16_t base_port, uint16_t vector);
void serial_set_line(SerialPort* port, int32_t speed, char parity, int data_bits, int stop_bits);
void serial_close(SerialPort* port);
int serial_put(uint8_t c, SerialPort* port);
// The next received byte, or -1 when none is waiting. The common case (a byte in the ring of a line
// that is not held back) is taken inline; everything else goes to serial_get_slow.
inline int serial_get(SerialPort* port);
int serial_get_slow(SerialPort* port);
// The received byte `ahead` places behind the next one serial_get would return (0: that one),
// without taking it; -1 when it has not arrived (or the call's output is closed).
int serial_peek(SerialPort* port, int ahead);
int send_char_wait(uint8_t c);
// Stores as many of count bytes in the transmit ring as fit (taking an interrupt that is due when
// it fills) and starts the transmitter once for all of them; returns how many, or -1 without a port.
int serial_write(const uint8_t* data, int count, SerialPort* port);
// serial_write on the session's port until all count bytes are in the ring.
int send_block_wait(const uint8_t* data, int count);
void wait_transmit_empty(SerialPort* port);
// The driver steps aside for a program that takes the line over (its handler comes off the
// interrupt and the transmit ring is emptied), and comes back; resume empties both rings.
void serial_suspend(SerialPort* port);
// While the driver has stepped aside: the next byte it had received before and nobody read (the
// caller's first bytes to the program, or the modem's "NO CARRIER"), or -1 when none is left.
int serial_take_unread(SerialPort* port);
void serial_resume(SerialPort* port);
int carrier_detect(SerialPort* port);
int ring_indicator(SerialPort* port);
void adopt_uart_speed();

// The line during a remote call. From serial_begin_call to serial_end_call the driver watches for
// the end of the call: the carrier (with CARRIER: Y) and a transmitter that has taken nothing for
// transmit_stall_limit_ms; the prompts and transfers tell it of the modem's "NO CARRIER" line
// (serial_lose_call). Once one is seen the call's output is closed: whatever is still waiting in the transmit ring is
// dropped, and every later byte is taken and dropped at once, so that nothing more of the call
// reaches a modem that is back in command mode (where a caller's file could be taken as commands),
// and no wait for room can hold the host. Received bytes are dropped from then on too, and timed
// reads end at once. serial_end_call opens the line to the modem again.
void serial_begin_call(SerialPort* port);
void serial_end_call(SerialPort* port);
// True once the call's output is closed (the caller is gone).
bool serial_call_lost(SerialPort* port);
// Closes the call's output because the caller is known to be gone by other signs.
void serial_lose_call(SerialPort* port);

inline int serial_get(SerialPort* port) {
  if (port == nullptr || port->output_closed) return serial_get_slow(port);
  int g = port->rx_get.load(std::memory_order_relaxed);
  // An empty ring as last seen, or a held-back line (looked at every 32 bytes: the model resumes
  // once half the ring is free, so a few bytes late costs nothing).
  if (g == port->rx_put_seen ||
      ((g & 31) == 0 && port->rx_held != nullptr && port->rx_held->load(std::memory_order_relaxed))) {
    return serial_get_slow(port);
  }
  if (++g >= port->rx_limit) g = 0;
  const int c = port->rx_buffer[g];
  port->rx_get.store(g, std::memory_order_release);
  return c;
}

// The interrupt service routines the driver installs (on the port's vector and on 0x23).
void uart_interrupt();
void break_handler();
