// SIGTERM, SIGINT and SIGHUP ask the host to stop in an orderly way, as ESC at the console does.
// The signals are taken by a thread of their own (sigwait), which notes the request and wakes any
// wait, so no work is done in a signal handler.
#pragma once

namespace platform {

// Blocks the three signals in the calling thread (and so in every thread started after it) and
// starts the thread that takes them; ignores SIGXFSZ and SIGPIPE, so that a write past a file-size
// limit (EFBIG) or to a caller or program that has gone (EPIPE) fails instead of ending the host. Call before any other thread is started.
void install_stop_signals();

// True once a stop signal has arrived.
bool stop_signalled();

// The first stop signal that arrived (SIGTERM, SIGINT, SIGHUP); 0 for none, or for a request made
// by request_stop.
int stop_signal_number();

// Notes a stop request as if a signal had arrived (tests).
void request_stop();

// Clears the request (tests).
void clear_stop_request();

}  // namespace platform
