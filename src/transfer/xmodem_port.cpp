/*
 * Empties the gathering buffer, either to the serial driver or by dropping its bytes.
 */
#include "transfer/xmodem_port.h"

#include "config/session_state.h"
#include "serial/serial_port.h"

using xmodem_port_detail::gathered;
using xmodem_port_detail::gathered_count;

bool xmodem_port_send_gathered() {
  send_block_wait(gathered, gathered_count);
  gathered_count = 0;
  return true;
}

void xmodem_port_discard() { gathered_count = 0; }

void xmodem_drain_port() {
  // Gathered bytes are not yet in the ring that the wait watches.
  xmodem_port_flush();
  if (session.port != nullptr) wait_transmit_empty(session.port);
}
