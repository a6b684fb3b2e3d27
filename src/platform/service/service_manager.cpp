/*
 * Keeps what service_start takes from the environment, the count of passed sockets and the
 * keep-alive interval, for the later calls to read. Until it has run both are 0, so
 * service_listen_socket returns -1 and so does service_watchdog. The notices do not depend on it:
 * they go straight to sd_notify through one helper.
 */
#include "platform/service/service_manager.h"

#include <systemd/sd-daemon.h>

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

int passed_sockets = 0;               // from LISTEN_FDS, taken once
std::atomic<int64_t> keepalive_ms{0};  // the interval between keep-alives; 0: no watchdog
std::atomic<int64_t> next_keepalive{0};

// The protocol takes one assignment per line: "READY=1" with status "Up" is sent as
// "READY=1\nSTATUS=Up", an empty state as "STATUS=Up" alone.
void notify(const char* state, const char* status) {
  if (status != nullptr && status[0] != '\0') {
    sd_notifyf(0, "%s%sSTATUS=%s", state, state[0] != '\0' ? "\n" : "", status);
  } else if (state[0] != '\0') {
    sd_notify(0, state);
  }
}

}  // namespace

void service_start() {
  passed_sockets = sd_listen_fds(1);
  uint64_t usec = 0;
  if (sd_watchdog_enabled(1, &usec) > 0 && usec > 0) {
    // A keep-alive every quarter of the period: one late wake-up on a busy machine still leaves
    // the service manager a keep-alive within each half period.
    int64_t interval = static_cast<int64_t>(usec / 4000);
    // A period of 30 s gives 30000000 / 4000 = 7500 ms. Below 4000 microseconds the division gives
    // 0, which would mean no watchdog, hence the minimum of 1.
    keepalive_ms.store(interval > 0 ? interval : 1);
  }
}

int service_listen_socket(char* error, std::size_t error_size) {
  if (passed_sockets == 0) return -1;
  if (passed_sockets < 0) {
    std::snprintf(error, error_size, "The sockets passed by the service manager cannot be taken");
    return -2;
  }
  if (passed_sockets > 1) {
    std::snprintf(error, error_size, "The service manager passed %d sockets; the host's one line takes one",
                  passed_sockets);
    return -2;
  }
  const int fd = SD_LISTEN_FDS_START;
  if (sd_is_socket_inet(fd, 0, SOCK_STREAM, 1, 0) <= 0) {
    std::snprintf(error, error_size, "The socket passed by the service manager is not a listening TCP socket");
    return -2;
  }
  return fd;
}

void service_ready(const char* status) { notify("READY=1", status); }

void service_status(const char* status) { notify("", status); }

void service_stopping(const char* status) { notify("STOPPING=1", status); }

int64_t service_watchdog(int64_t now_ms) {
  const int64_t interval = keepalive_ms.load(std::memory_order_relaxed);
  if (interval == 0) return -1;
  int64_t due = next_keepalive.load(std::memory_order_relaxed);
  if (now_ms >= due) {
    // When several threads find the same keep-alive due, the one whose exchange succeeds sends it;
    // the others return the time it stored.
    if (next_keepalive.compare_exchange_strong(due, now_ms + interval)) sd_notify(0, "WATCHDOG=1");
    return next_keepalive.load(std::memory_order_relaxed);
  }
  return due;
}

}  // namespace platform
