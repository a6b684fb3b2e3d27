// Placeholder until the line lands: waits pass at once and nothing is ever received.
#include "modem/timers.h"

#include "host/session_state.h"

void start_deadline(int32_t) {}
int deadline_expired() { return 1; }
void delay_ms(int32_t) {}
int receive_char_timed(int32_t) { return -1; }
void read_modem_response(int32_t) { session.response[0] = '\0'; }
void purge_input(SerialPort*) {}
int xmodem_receive_char(int32_t, int* status) {
  if (status != nullptr) *status = 0;
  return -1;
}
