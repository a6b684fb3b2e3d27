// Modem commands, hang-up and connect handling.
#pragma once

#include <cstdint>

struct SerialPort;

int send_remote_text(const char* text, int32_t timeout_ms);
int put_char_timed(uint8_t c, SerialPort* port, int32_t timeout_ms);
void send_modem_command(const char* text, int32_t timeout_ms);
void escape_to_command_mode();
void hang_up(SerialPort* port);
int raise_dtr_wait_carrier(SerialPort* port);
// Expects the modem's first reply in session.response; with an unlocked rate, baud_rate is 0
// afterwards if no speed was recognised.
void handle_connect();
