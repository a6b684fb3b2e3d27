// The modem at start-up and after each call, and the start directory.
#pragma once

// Resets (when a RESET: string is set) and initialises the modem, with their retries. Returns
// false after noting the failure.
bool reset_and_init_modem();

// Restarts the modem after a call with "AT". Returns false after noting the failure.
bool restart_modem();

// Makes the start directory current (drive and directory). Returns false after noting the
// failure ("Error accessing Start-up directory!") and asking the host to stop.
bool enter_start_dir();
