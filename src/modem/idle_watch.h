// The idle side of a prompt that reads the caller and the console together: the time-out counted
// from the last key or byte, the carrier (with CARRIER: Y in a remote session) and the host's stop.
#pragma once

#include <cstdint>

// While one lives, every prompt that reads through an IdleWatch ends as at its time-out once end_ms
// of the monotonic clock has passed, however many keys come (0: no end). The logon's limit.
class PromptLimit {
 public:
  explicit PromptLimit(int64_t end_ms);
  ~PromptLimit();
  PromptLimit(const PromptLimit&) = delete;
  PromptLimit& operator=(const PromptLimit&) = delete;
  // True while a limit lives and its end has passed.
  static bool passed();

 private:
  int64_t outer_;
};

class IdleWatch {
 public:
  enum Result { waiting, timed_out, line_gone };

  explicit IdleWatch(int32_t timeout_ms);

  // A key or a byte came: the time-out starts again at the next idle pass.
  void activity() { armed_ = false; }
  // Looked at on every pass, whether or not a byte came: true when the caller is gone (the carrier
  // dropped, the modem said "NO CARRIER" or echoes the host's output) or the host is being stopped.
  // The line is then given up like a dropped carrier: carrier_present is 0.
  bool gone();
  // True when the prompt's limit (PromptLimit) has passed: the prompt ends as at a time-out.
  bool over() const { return PromptLimit::passed(); }
  // Nothing came in this pass. line_gone: as gone(). timed_out: the time-out has passed since the
  // last key, or the limit has passed. Never waits.
  Result check();
  // Starts the time-out again from now.
  void arm();
  // Blocks until a byte or a key may have arrived, the time-out is near, or (watching the
  // carrier) it is time to look at the carrier again. Never spins.
  void wait();

 private:
  int32_t timeout_ms_;
  bool watch_carrier_;
  bool armed_ = false;
  int64_t until_ms_ = 0;
};
