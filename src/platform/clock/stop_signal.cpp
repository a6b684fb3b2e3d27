#include "platform/clock/stop_signal.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

#include "platform/clock/clock.h"

namespace platform {

namespace {
std::atomic<bool> stop_flag{false};
}

void install_stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0) request_stop();
    }
  }).detach();
}

bool stop_signalled() { return stop_flag.load(); }

void request_stop() {
  stop_flag.store(true);
  clock().signal_activity();
}

void clear_stop_request() { stop_flag.store(false); }

}  // namespace platform
