#include "platform/clock/clock.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {
RealClock real_clock;
Clock* current_clock = &real_clock;
}  // namespace

Clock& clock() { return *current_clock; }
void set_clock(Clock* c) { current_clock = c != nullptr ? c : &real_clock; }

std::tm local_time() {
  std::time_t t = clock().wall_time();
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

int64_t RealClock::monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::time_t RealClock::wall_time() { return std::time(nullptr); }

bool RealClock::wait_until(int64_t deadline_ms) {
  std::unique_lock lock(mutex_);
  const auto until = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline_ms));
  cv_.wait_until(lock, until, [this] { return activity_; });
  bool woke = activity_;
  activity_ = false;
  return woke;
}

void RealClock::signal_activity() {
  {
    std::lock_guard lock(mutex_);
    activity_ = true;
  }
  cv_.notify_all();
}

FakeClock::FakeClock(std::time_t wall_start, int64_t monotonic_start)
    : now_(monotonic_start), wall_base_ms_(static_cast<int64_t>(wall_start) * 1000 - monotonic_start) {}

int64_t FakeClock::monotonic_ms() { return now_; }

std::time_t FakeClock::wall_time() { return static_cast<std::time_t>((wall_base_ms_ + now_) / 1000); }

void FakeClock::run_due() {
  while (!events_.empty() && events_.begin()->first <= now_) {
    auto fn = std::move(events_.begin()->second);
    events_.erase(events_.begin());
    fn();
  }
}

bool FakeClock::wait_until(int64_t deadline_ms) {
  std::lock_guard lock(mutex_);
  run_due();
  if (!activity_) {
    int64_t next = deadline_ms;
    if (!events_.empty() && events_.begin()->first < next) next = events_.begin()->first;
    if (next > now_) now_ = next;
    run_due();
  }
  bool woke = activity_;
  activity_ = false;
  return woke;
}

void FakeClock::signal_activity() {
  std::lock_guard lock(mutex_);
  activity_ = true;
}

void FakeClock::schedule(int64_t at_ms, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  events_.emplace(at_ms, std::move(fn));
}

void FakeClock::advance(int64_t ms) {
  std::lock_guard lock(mutex_);
  int64_t target = now_ + ms;
  while (!events_.empty() && events_.begin()->first <= target) {
    now_ = std::max(now_, events_.begin()->first);
    run_due();
  }
  now_ = target;
}

void FakeClock::set_local_time(int year, int month, int day, int hour, int minute, int second) {
  std::lock_guard lock(mutex_);
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  std::time_t wall = mktime(&t);
  wall_base_ms_ = static_cast<int64_t>(wall) * 1000 - now_;
}

}  // namespace platform
