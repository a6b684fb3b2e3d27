// The program-wide deadline and the timed reads built on it.
#pragma once

#include <cstdint>

struct SerialPort;

void start_deadline(int32_t ms);
int deadline_expired();
void delay_ms(int32_t ms);
int receive_char_timed(int32_t ms);
void read_modem_response(int32_t ms);
void purge_input(SerialPort* port);
int xmodem_receive_char(int32_t ms, int* status);
