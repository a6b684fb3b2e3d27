// Placeholder until the line lands.
#include "modem/modem_commands.h"

int send_remote_text(const char*, int32_t) { return 0; }
int put_char_timed(uint8_t, SerialPort*, int32_t) { return 0; }
void send_modem_command(const char*, int32_t) {}
void escape_to_command_mode() {}
void hang_up(SerialPort*) {}
int raise_dtr_wait_carrier(SerialPort*) { return 0; }
void handle_connect() {}
