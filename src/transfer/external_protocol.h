// External transfer protocols: the operator's batch file of an EXTERNAL: line, run on the caller's
// line with the port number, the speed and the file name as its three arguments.
#pragma once

#include <cstdint>

enum class Direction { download, upload };

// Announces the transfer and runs the entry's batch file (from the start-up directory, in the
// current directory) on the caller's line, relayed over a socket pair while the serial driver has
// stepped aside. size is the file's size for a download. Returns 0 when the command goes on (the
// batch file ran, whatever its outcome), -1 when it ended here: the line speed is 0, or the call
// is local (the command line is shown, nothing is run).
int run_external_protocol(Direction direction, int entry, const char* name, int32_t size);
