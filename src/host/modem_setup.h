// The modem at start-up and after each call, and the start directory.
#pragma once

// Resets (when a RESET: string is set) and initialises the modem, with their retries. Returns
// false after noting the failure.
bool reset_and_init_modem();

// Restarts the modem after a call with "AT", then brings back the operator's profile with the
// reset and initialisation of start-up (so a modem that a call silenced or changed answers the next
// caller as configured). Returns false after noting the failure ("Modem would not restart").
bool restart_modem();

// A local logon takes the modem off hook (ATH1), so that callers get a busy line instead of ringing
// into the operator's session, and puts it back afterwards (ATH0). Not in FAX or ISDN mode, whose
// devices take no AT commands from the host.
void take_line_off_hook();
void put_line_on_hook();

// Makes the start directory current (drive and directory). Returns false after noting the
// failure ("Error accessing Start-up directory!") and asking the host to stop.
bool enter_start_dir();
