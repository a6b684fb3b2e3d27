// The drain that the transfer commands hand to xmodem_send: it ties the engine to the program's
// open serial port, so that the wait for the final ACK starts only when the last block has left
// the transmit ring.
#pragma once

// Returns when the open port's transmit ring is empty (at once when no port is open).
void xmodem_drain_port();
