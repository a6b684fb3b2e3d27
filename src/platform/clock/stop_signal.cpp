#include "platform/clock/stop_signal.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/io/io_bus.h"

namespace platform {

namespace {
std::atomic<bool> stop_flag{false};
std::atomic<int> first_signal{0};
}

void install_stop_signals() {
  // A write past a file-size limit set for the host (ulimit -f) fails with EFBIG and is reported
  // as any failed write is, instead of ending the host.
  signal(SIGXFSZ, SIG_IGN);
  // A write to a connection or program that has gone (a caller who hung up, an external protocol
  // that was ended) fails with EPIPE and is handled where it happens, instead of ending the host.
  signal(SIGPIPE, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      siginfo_t info{};
      const int sig = sigwaitinfo(&set, &info);
      if (sig < 0) continue;
      // Ctrl-C typed at the console (the terminal driver's SIGINT) does not stop the host while
      // the serial port is open; a SIGINT sent by a process (kill) still does.
      if (sig == SIGINT && info.si_code == SI_KERNEL && break_keys_ignored()) continue;
      int none = 0;
      first_signal.compare_exchange_strong(none, sig);
      request_stop();
    }
  }).detach();
}

bool stop_signalled() { return stop_flag.load(); }

int stop_signal_number() { return first_signal.load(); }

void request_stop() {
  stop_flag.store(true);
  clock().signal_activity();
}

void clear_stop_request() {
  stop_flag.store(false);
  first_signal.store(0);
}

}  // namespace platform
