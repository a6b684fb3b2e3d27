// The program-wide deadline and the timed reads built on it.
//
// There is exactly one deadline: starting a wait replaces the one that ran before. It is kept as
// whole seconds and milliseconds of the monotonic clock. Waits block on the clock's activity signal
// (raised after each interrupt and on each key) up to the deadline; none spins.
#pragma once

#include <cstdint>

struct SerialPort;

extern int32_t deadline_time;  // whole seconds of the moment that ends the current wait
extern uint16_t deadline_ms;   // its milliseconds, 0 to 1000

void start_deadline(int32_t ms);
int deadline_expired();
// Blocks until the clock's activity signal or the moment just past the deadline, whichever comes
// first (the waits below call it between their looks at the ring and the clock).
void wait_for_deadline_or_activity();
void delay_ms(int32_t ms);
int receive_char_timed(int32_t ms);
// Reads the modem's reply (first showing the line's notices: where a caller comes from, callers it
// refused).
void read_modem_response(int32_t ms);
// Shows the line's notices, unless they are held: after a call they wait until the call's last
// event is written, so that the journal tells the call's end before the next caller.
void show_line_notices();
void hold_line_notices(bool hold);
void purge_input(SerialPort* port);
int xmodem_receive_char(int32_t ms, int* status);
