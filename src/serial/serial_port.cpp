// Placeholder until the UART driver lands: no port, no line.
#include "serial/serial_port.h"

SerialPort* serial_open(uint16_t, uint16_t) { return nullptr; }
void serial_set_line(SerialPort*, int32_t, char, int, int) {}
void serial_close(SerialPort*) {}
int serial_put(uint8_t, SerialPort*) { return 0; }
int serial_get(SerialPort*) { return -1; }
int send_char_wait(uint8_t) { return 0; }
void wait_transmit_empty(SerialPort*) {}
void serial_suspend(SerialPort*) {}
void serial_resume(SerialPort*) {}
int carrier_detect(SerialPort*) { return 0; }
int ring_indicator(SerialPort*) { return 0; }
void adopt_uart_speed() {}
