// Failed logons counted by the caller's address, for a line that knows where its callers come from
// (the virtual modem). After `failures` failed logons from one address within `window_ms`, the
// address is refused for `lock_ms`; its count then starts again from nothing. The table is bounded:
// when it is full, the address whose last failure is oldest makes room. Time comes in as an
// argument (monotonic milliseconds), so that everything can be replayed exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class CallerLockout {
 public:
  static constexpr int max_failures = 99;
  static constexpr std::size_t max_addresses = 256;
  static constexpr std::size_t address_size = 48;  // an IPv6 address in text fits

  // failures 0 turns the lockout off. A limit above max_failures counts as max_failures.
  void set_limit(int failures, int64_t window_ms, int64_t lock_ms);
  int failures_limit() const { return failures_; }
  int64_t lock_ms() const { return lock_ms_; }

  // A failed logon from address at now. True when this failure locks the address out.
  bool failed(const char* address, int64_t now);
  // The moment until which address is refused (> now), or 0 when it is answered.
  int64_t refused_until(const char* address, int64_t now) const;

 private:
  struct Entry {
    char address[address_size] = {};
    // The moments of the latest failures, oldest first (at most failures_ of them).
    std::array<int64_t, max_failures> times{};
    int count = 0;
    int64_t locked_until = 0;
    int64_t last = 0;  // last failure or start of the lock: for making room
  };
  Entry* find(const char* address);
  const Entry* find(const char* address) const;
  Entry& make_room(const char* address, int64_t now);

  int failures_ = 0;
  int64_t window_ms_ = 0;
  int64_t lock_ms_ = 0;
  std::array<Entry, max_addresses> entries_{};
  std::size_t used_ = 0;
};

}  // namespace platform
