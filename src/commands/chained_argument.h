// A command's argument typed on the command line behind its letter ("D README.TXT"), so that the
// command asks for nothing it was already given.
#pragma once

// Copies source from start to its end, at most maximum characters, into destination (cleared by
// the caller, no terminator written), then clears the first 128 bytes of response.
void take_chained_argument(const char* source, char* destination, int start, int maximum);
