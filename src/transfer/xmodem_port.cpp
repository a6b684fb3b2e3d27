#include "transfer/xmodem_port.h"

#include "host/session_state.h"
#include "serial/serial_port.h"

void xmodem_drain_port() {
  if (session.port != nullptr) wait_transmit_empty(session.port);
}
