/*
 * Holds the clock that the host uses and implements the real and the test clock. A real wait is
 * cut into parts at the watchdog's keep-alives, and a part sleeps in poll() on an eventfd, unless
 * a line server waits in its place. Sleeper and signaller cross-check: one registers in sleepers_
 * and then looks at the flag, the other sets the flag and then looks at sleepers_. The fake clock
 * steps its time to scheduled events under its mutex.
 */
#include "platform/clock/clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/service/service_manager.h"

namespace platform {

namespace {
RealClock the_real_clock;
Clock* current_clock = &the_real_clock;
}  // namespace

Clock& clock() { return *current_clock; }
// The clock is borrowed, so it must outlive its use; null puts the real one back.
void set_clock(Clock* c) { current_clock = c != nullptr ? c : &the_real_clock; }
RealClock& real_clock() { return the_real_clock; }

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

// Non-blocking, so that the read in end_sleep cannot hang on an empty counter; close-on-exec keeps
// it out of executed programs.
RealClock::RealClock() : activity_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RealClock::~RealClock() {
  if (activity_fd_ >= 0) close(activity_fd_);
}

void RealClock::set_line_server(LineServer* server) { server_.store(server); }

// Looks and clears in one step, so a signal that arrives in between is not wiped out.
bool RealClock::take_activity() { return activity_.exchange(false); }

void RealClock::begin_sleep() { sleepers_.fetch_add(1); }

void RealClock::end_sleep(short revents) {
  sleepers_.fetch_sub(1);
  if (revents & POLLIN) {
    // The wake-up is spent (the activity flag says what happened): a count left in the eventfd
    // would end every later sleep at once.
    uint64_t count;
    ssize_t n = read(activity_fd_, &count, sizeof count);
    (void)n;
  }
}

bool RealClock::wait_until(int64_t deadline_ms) {
  // The service manager's watchdog is fed from here: the wait sleeps no longer than the next
  // keep-alive is due, sends it, and goes on waiting.
  for (;;) {
    const int64_t keepalive = service_watchdog(monotonic_ms());
    // A negative value means no keep-alive limits the wait. With a deadline of 50000 and a
    // keep-alive due at 30000, the first part ends at 30000 and the next pass asks the watchdog
    // again.
    if (keepalive < 0 || keepalive >= deadline_ms) return wait_part(deadline_ms);
    if (wait_part(keepalive)) return true;
  }
}

bool RealClock::wait_part(int64_t deadline_ms) {
  if (take_activity()) return true;
  LineServer* server = server_.load();
  // When the server gives up without activity, the loop below waits out what is left.
  if (server != nullptr && server->serve_while_waiting(deadline_ms, activity_fd_)) {
    return take_activity();
  }
  for (;;) {
    if (take_activity()) return true;
    // Sleeps last at most 60 seconds each, which keeps the cast to int in range: 150 seconds take
    // 60, 60 and 30.
    int64_t left = deadline_ms - monotonic_ms();
    if (left <= 0) return false;
    pollfd fd{activity_fd_, POLLIN, 0};
    begin_sleep();
    // A signal raised after the look above and before this sleep has written the eventfd.
    if (!activity_.load()) poll(&fd, 1, left > 60000 ? 60000 : static_cast<int>(left));
    end_sleep(fd.revents);
  }
}

void RealClock::signal_activity() {
  // The flag must be set before the look at sleepers_; the other way round, a waiter could fall
  // asleep unseen.
  activity_.store(true);
  if (sleepers_.load() > 0) {
    uint64_t one = 1;
    ssize_t n = write(activity_fd_, &one, sizeof one);
    (void)n;  // a full counter still wakes the sleeper
  }
}

FakeClock::FakeClock(std::time_t wall_start, int64_t monotonic_start)
    : now_(monotonic_start), wall_base_ms_(static_cast<int64_t>(wall_start) * 1000 - monotonic_start) {}

int64_t FakeClock::monotonic_ms() { return now_; }

std::time_t FakeClock::wall_time() { return static_cast<std::time_t>((wall_base_ms_ + now_) / 1000); }

void FakeClock::run_due() {
  while (!events_.empty() && events_.begin()->first <= now_) {
    // The event is taken out before it runs, so it may schedule others; those already due run in
    // this same loop. Callers hold mutex_, which is recursive so that an event can signal
    // activity.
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
    // Time jumps once, to the nearer of event and deadline, so a wait can return false early: from
    // 1000 with a deadline of 5000 and a silent event at 2000, it returns at 2000.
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
    // Events see their own due time as now; max keeps an overdue one from turning time back.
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
  // Moves just the wall base, so running deadlines and scheduled events are unaffected.
  wall_base_ms_ = static_cast<int64_t>(wall) * 1000 - now_;
}

}  // namespace platform
