// The call time and the daily call event that stops the host.
#pragma once

// Stores the local hour and minute in call_hour and call_minute.
void note_call_time();

// Mode 0: 1 when the event time is now. Mode 1: 1 when the event time fell between the start of
// the call and now (midnight included). Any other mode: 0.
int check_event(int mode);

// stop_requested = check_event(mode); when the event stops the host, the journal is told so.
void stop_at_event(int mode);
