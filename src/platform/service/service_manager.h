// The host as a service of the system's service manager (systemd), through its documented
// interfaces: a listening socket passed at start (socket activation), readiness and status
// notices, a watchdog kept fed, and priorities on the lines that reach the journal. Without a
// service manager every call here does nothing and the host behaves as it always has. Nothing
// outside this folder sees systemd's headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Takes what the service manager handed the process (the passed sockets, the watchdog period) and
// removes it from the environment, so that programs the host runs later do not take it for
// theirs. Call once, before any other thread starts.
void service_start();

// The listening socket the service manager passed (LISTEN_FDS), or -1 when none was passed.
// Returns -2, with the reason in error, when what was passed is not one socket.
int service_listen_socket(char* error, std::size_t error_size);

// READY=1 with a STATUS= line: the host is up (its line open and the modem initialised).
void service_ready(const char* status);
// A new STATUS= line ("Waiting for calls", "In a call").
void service_status(const char* status);
// STOPPING=1 with a STATUS= line: the host has begun to stop.
void service_stopping(const char* status);

// The watchdog (WATCHDOG_USEC). Given the time now (monotonic milliseconds), sends a keep-alive
// when one is due and returns the time by which the next one is due, or -1 when no watchdog was
// asked for. Every wait of the host calls this and ends its sleep no later than the time
// returned, so the keep-alives ride on the waits the host makes anyway: a host stuck anywhere
// outside a wait stops sending them, and the service manager restarts it.
int64_t service_watchdog(int64_t now_ms);

}  // namespace platform
