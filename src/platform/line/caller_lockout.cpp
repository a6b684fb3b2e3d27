/*
 * Keeps a fixed table of caller addresses with their recent failure times and decides when an
 * address is to be refused. A failure finds or creates the address's entry, drops times outside
 * the window, adds the new one and starts a lock when the limit is reached. The refusal query
 * reads the same entries and changes nothing.
 */
#include "platform/line/caller_lockout.h"

#include <cstdio>
#include <cstring>

namespace platform {

void CallerLockout::set_limit(int failures, int64_t window_ms, int64_t lock_ms) {
  // The upper clamp keeps the count within the times array.
  failures_ = failures < 0 ? 0 : (failures > max_failures ? max_failures : failures);
  window_ms_ = window_ms;
  lock_ms_ = lock_ms;
  // New limits forget the recorded addresses, running locks included.
  used_ = 0;
}

CallerLockout::Entry* CallerLockout::find(const char* address) {
  for (std::size_t i = 0; i < used_; ++i) {
    if (std::strcmp(entries_[i].address, address) == 0) return &entries_[i];
  }
  return nullptr;
}

const CallerLockout::Entry* CallerLockout::find(const char* address) const {
  return const_cast<CallerLockout*>(this)->find(address);
}

CallerLockout::Entry& CallerLockout::make_room(const char* address, int64_t now) {
  Entry* slot = nullptr;
  if (used_ < entries_.size()) {
    slot = &entries_[used_++];
  } else {
    // A lock that is still running is kept over any count of failures.
    for (Entry& e : entries_) {
      const bool locked = e.locked_until > now;
      const bool slot_locked = slot != nullptr && slot->locked_until > now;
      // Unlocked entries go before locked ones, and the oldest last failure decides between
      // equals.
      if (slot == nullptr || (slot_locked && !locked) || (slot_locked == locked && e.last < slot->last)) {
        slot = &e;
      }
    }
  }
  *slot = Entry{};
  std::snprintf(slot->address, sizeof slot->address, "%s", address);
  return *slot;
}

bool CallerLockout::failed(const char* address, int64_t now) {
  if (failures_ <= 0 || address == nullptr || address[0] == '\0') return false;
  Entry* e = find(address);
  if (e == nullptr) e = &make_room(address, now);
  e->last = now;
  if (e->locked_until > now) return false;  // already refused (a call that began before the lock)
  // Failures older than the window no longer count.
  int kept = 0;
  // Compacts in place, keeping the order. With a window of 1000 and failures at 0 and 600, a
  // failure at 1000 drops the first and leaves 600 and 1000.
  for (int i = 0; i < e->count; ++i) {
    if (now - e->times[static_cast<std::size_t>(i)] < window_ms_) {
      e->times[static_cast<std::size_t>(kept++)] = e->times[static_cast<std::size_t>(i)];
    }
  }
  e->count = kept;  // below failures_: reaching it locks and starts the count again
  e->times[static_cast<std::size_t>(e->count++)] = now;
  if (e->count < failures_) return false;
  e->count = 0;
  e->locked_until = now + lock_ms_;
  return true;
}

int64_t CallerLockout::refused_until(const char* address, int64_t now) const {
  if (failures_ <= 0 || address == nullptr) return 0;
  const Entry* e = find(address);
  return e != nullptr && e->locked_until > now ? e->locked_until : 0;
}

}  // namespace platform
