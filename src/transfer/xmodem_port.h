// The ties between the XMODEM engine and the program's open serial port.
//
// The engine hands over its bytes one by one. They are gathered here and given to the driver a
// block at a time, so that the transmit interrupt is looked at once per block instead of once per
// byte. Nothing gathered waits on its own: the transfer sends it before it listens for an answer,
// when the gathering buffer is full, and when the transfer ends.
#pragma once

#include <cstdint>

// Sends what was gathered (waiting for room in the transmit ring). True when there was anything.
inline bool xmodem_port_flush();
bool xmodem_port_send_gathered();
// Drops what was gathered (the caller is gone).
void xmodem_port_discard();
// Sends what was gathered and returns when the open port's transmit ring is empty (at once when
// no port is open).
void xmodem_drain_port();

namespace xmodem_port_detail {
inline uint8_t gathered[2048];  // a 1K block with its header and CRC fits whole
inline int gathered_count = 0;
}  // namespace xmodem_port_detail

inline bool xmodem_port_flush() {
  return xmodem_port_detail::gathered_count != 0 && xmodem_port_send_gathered();
}

// Gathers c for the line. True when this filled the buffer and it went to the driver.
inline bool xmodem_port_put(uint8_t c) {
  using namespace xmodem_port_detail;
  gathered[gathered_count++] = c;
  if (gathered_count < static_cast<int>(sizeof gathered)) return false;
  return xmodem_port_flush();
}
