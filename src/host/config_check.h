// The configuration check (pelicove --check): the host's start-up up to the line, and no further.
#pragma once

// Runs start-up's own checks (validate_configuration: the configuration, the line's device or
// address, the upload and start directories) on the current directory, printing every message
// start-up prints there, then "configuration OK" or the failure's message. Opens no line (a tty is
// looked at, not opened; no port is bound), touches no modem and writes no file (an activity log left
// by a run that was cut short is left for the next start to merge). Returns the exit status: 0 for
// a configuration the host can start with, 1 otherwise.
int check_configuration();
