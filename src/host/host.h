// The host's entry: start-up, the waiting loop and the stop. Returns the process exit status:
// 0 after an orderly stop, 1 after a stop on a failure.
#pragma once

int run_host();

// The configuration step of start-up: the defaults, the start-up directory (drive C: unless a
// DRIVE: line maps it elsewhere), PELICOVE.CFG, and a note for each account whose mailbox cannot
// be a file. Prints what start-up prints; a failure is noted in the session state.
void load_configuration();
// Every check of start-up short of opening the line, in start-up's order: the configuration
// (load_configuration), the line that DEVICE: names or the socket the service manager passed, the
// upload and start directories. Start-up runs it before it opens the line, and pelicove --check
// runs it alone, so that the two cannot give different verdicts. False, with the failure noted in
// the session state, when the host could not start.
bool validate_configuration();
// Enters the upload directory (when one is configured) and then the start directory, as start-up
// does once the line is open; false, with the failure noted, when one cannot be entered.
bool enter_configured_dirs();
