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
};

// The port the interrupt handler serves, and the Ctrl-C/Ctrl-Break handler found at open.
extern SerialPort* active_port;
extern uint32_t saved_break_vector;

SerialPort* serial_open(uint16_t base_port, uint16_t vector);
void serial_set_line(SerialPort* port, int32_t speed, char parity, int data_bits, int stop_bits);
void serial_close(SerialPort* port);
int serial_put(uint8_t c, SerialPort* port);
int serial_get(SerialPort* port);
int send_char_wait(uint8_t c);
// Stores as many of count bytes in the transmit ring as fit (taking an interrupt that is due when
// it fills) and starts the transmitter once for all of them; returns how many, or -1 without a port.
int serial_write(const uint8_t* data, int count, SerialPort* port);
// serial_write on the session's port until all count bytes are in the ring.
int send_block_wait(const uint8_t* data, int count);
void wait_transmit_empty(SerialPort* port);
void serial_suspend(SerialPort* port);
void serial_resume(SerialPort* port);
int carrier_detect(SerialPort* port);
int ring_indicator(SerialPort* port);
void adopt_uart_speed();

// The interrupt service routines the driver installs (on the port's vector and on 0x23).
void uart_interrupt();
void break_handler();
