// Clocks and waiting.
//
// Deadlines are measured on a monotonic clock in milliseconds; dates and times of day come from the
// local wall clock. No wait spins: a waiter blocks on the "activity" signal until its deadline, and
// whatever produces input (the line's interrupt thread, the keyboard) raises the signal. The signal
// is sticky: a signal raised while nobody waits makes the next wait return at once, so a byte that
// lands between a waiter's last look and its wait is never missed.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a clock that never goes back.
  virtual int64_t monotonic_ms() = 0;
  // Seconds since 1970 on the wall clock (broken into local time with localtime_r).
  virtual std::time_t wall_time() = 0;
  // Blocks until activity is signalled or monotonic_ms() reaches deadline_ms. Returns true when
  // woken by activity (which is consumed), false at the deadline.
  virtual bool wait_until(int64_t deadline_ms) = 0;
  // Raises the activity signal. Safe from any thread.
  virtual void signal_activity() = 0;
};

// The clock the host uses; RealClock unless a test installed another.
Clock& clock();
void set_clock(Clock* c);

// Local broken-down time of the clock's wall time.
std::tm local_time();

// A line whose operating-system side the waiting thread may serve itself while it waits, so that a
// byte from the far end wakes the waiter directly rather than another thread that then wakes it.
class LineServer {
 public:
  virtual ~LineServer() = default;
  // Serves the line until activity is signalled (true), the deadline passes, or the line is given
  // back to its own thread (both false; the clock then goes on waiting as usual). activity_fd
  // becomes readable when activity is signalled while the server sleeps.
  virtual bool serve_while_waiting(int64_t deadline_ms, int activity_fd) = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  ~RealClock() override;
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;

  int64_t monotonic_ms() override;
  std::time_t wall_time() override;
  bool wait_until(int64_t deadline_ms) override;
  void signal_activity() override;

  // The line served while waiting (null: none). Only one at a time.
  void set_line_server(LineServer* server);
  LineServer* line_server() const { return server_.load(); }
  // For a line server: whether activity is pending (it is left pending), and the sleep around its
  // poll(), during which signal_activity makes activity_fd readable; end_sleep takes the revents
  // poll() gave activity_fd.
  bool activity_pending() const { return activity_.load(); }
  void begin_sleep();
  void end_sleep(short revents);

 private:
  bool take_activity();
  bool wait_part(int64_t deadline_ms);  // wait_until without the watchdog

  int activity_fd_ = -1;  // an eventfd, written when activity is signalled to a sleeper
  std::atomic<bool> activity_{false};
  std::atomic<int> sleepers_{0};
  std::atomic<LineServer*> server_{nullptr};
};

// The real clock (whichever clock() is).
RealClock& real_clock();

// A clock for tests: time moves only while the program waits. A wait returns at once when
// activity is pending; otherwise time jumps to the earlier of the deadline and the next scheduled
// event, the events due then run (they may inject input and signal activity), and the wait
// returns. A 60-second time-out thus costs no real time, and every run is the same.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::time_t wall_start = 1767225600 /* 2026-01-01 00:00:00 UTC */,
                     int64_t monotonic_start = 1000000);
  int64_t monotonic_ms() override;
  std::time_t wall_time() override;
  bool wait_until(int64_t deadline_ms) override;
  void signal_activity() override;

  // Runs fn when the clock reaches at_ms (monotonic). Events at the same time run in the order
  // they were scheduled.
  void schedule(int64_t at_ms, std::function<void()> fn);
  // Schedules fn after delay_ms from now.
  void after(int64_t delay_ms, std::function<void()> fn) { schedule(now_ + delay_ms, std::move(fn)); }
  // Moves time forward by ms (running the events due), as if the program had been busy.
  void advance(int64_t ms);
  // Sets the wall clock so that it reads the given local time now.
  void set_local_time(int year, int month, int day, int hour, int minute, int second);

 private:
  void run_due();
  int64_t now_;
  int64_t wall_base_ms_;  // wall time in ms when now_ was 0
  bool activity_ = false;
  std::multimap<int64_t, std::function<void()>> events_;
  std::recursive_mutex mutex_;
};

}  // namespace platform
