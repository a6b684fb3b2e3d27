// The lock that plays the processor's interrupt flag (see io_bus.h).
//
// It is held only for short stretches (a critical section, one pass of interrupts), so a thread
// that finds it taken spins for a while before it sleeps: cli and sti cost little on the machine
// this plays, and a sleep and a wake-up for every contended sti would cost more than the work the
// lock guards. Nobody spins on an idle line: the lock is taken only by a thread that is working.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace platform {

class InterruptLock {
 public:
  void lock() {
    int expected = 0;
    if (state_.compare_exchange_strong(expected, taken, std::memory_order_acquire)) return;
    for (int i = 0; i < spin_limit; ++i) {
      if (state_.load(std::memory_order_relaxed) == free) {
        expected = free;
        if (state_.compare_exchange_weak(expected, taken, std::memory_order_acquire)) return;
      }
      relax();
    }
    // Sleep until the holder gives it back; whoever takes it after a sleep marks it as having
    // sleepers, since others may still be asleep on it.
    expected = state_.exchange(contended, std::memory_order_acquire);
    while (expected != free) {
      syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, contended, nullptr, nullptr, 0);
      expected = state_.exchange(contended, std::memory_order_acquire);
    }
  }

  void unlock() {
    if (state_.exchange(free, std::memory_order_release) == contended) {
      syscall(SYS_futex, &state_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
  }

 private:
  static constexpr int free = 0;
  static constexpr int taken = 1;
  static constexpr int contended = 2;  // taken, and somebody may be asleep on it
  static constexpr int spin_limit = 2000;  // some tens of microseconds

  static void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
  }

  std::atomic<int> state_{free};
};

}  // namespace platform
