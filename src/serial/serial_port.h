// The interrupt-driven 8250 UART driver: receive and transmit rings filled and drained by the
// interrupt handler, speed and framing, modem control and status lines.
#pragma once

#include <cstdint>

constexpr int ring_size = 1024;  // each ring holds at most ring_size - 1 bytes

struct SerialPort {
  uint32_t saved_vector;  // handler installed on vector before open (an opaque vector token)
  uint16_t base_port;
  uint16_t irq_mask;
  uint16_t vector;
  uint8_t rx_buffer[ring_size];
  int rx_put;
  int rx_get;
  int rx_limit;
  uint8_t tx_buffer[ring_size];
  int tx_put;
  int tx_get;
  int tx_limit;
};

SerialPort* serial_open(uint16_t base_port, uint16_t vector);
void serial_set_line(SerialPort* port, int32_t speed, char parity, int data_bits, int stop_bits);
void serial_close(SerialPort* port);
int serial_put(uint8_t c, SerialPort* port);
int serial_get(SerialPort* port);
int send_char_wait(uint8_t c);
void wait_transmit_empty(SerialPort* port);
void serial_suspend(SerialPort* port);
void serial_resume(SerialPort* port);
int carrier_detect(SerialPort* port);
int ring_indicator(SerialPort* port);
void adopt_uart_speed();
