#include "modem/idle_watch.h"

#include <algorithm>

#include "config/session_state.h"
#include "config/settings.h"
#include "modem/caller_line.h"
#include "modem/timers.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "serial/serial_port.h"

namespace {
constexpr int carrier_sample_ms = 250;  // how often an idle line's carrier is looked at
int64_t prompt_end_ms = 0;              // the living PromptLimit's end; 0 for none
}  // namespace

PromptLimit::PromptLimit(int64_t end_ms) : outer_(prompt_end_ms) { prompt_end_ms = end_ms; }

PromptLimit::~PromptLimit() { prompt_end_ms = outer_; }

bool PromptLimit::passed() { return prompt_end_ms > 0 && platform::clock().monotonic_ms() >= prompt_end_ms; }

IdleWatch::IdleWatch(int32_t timeout_ms)
    : timeout_ms_(timeout_ms), watch_carrier_(settings.use_carrier_detect == 1 && session.local_logon == 0) {}

bool IdleWatch::gone() {
  if (watch_carrier_) {
    session.carrier_present = static_cast<int16_t>(carrier_detect(session.port));
    if (session.carrier_present == 0) note_caller_gone();
  }
  if ((session.local_logon == 0 && caller_is_gone()) || platform::stop_signalled()) {
    session.carrier_present = 0;
    return true;
  }
  return false;
}

IdleWatch::Result IdleWatch::check() {
  if (gone()) return line_gone;
  if (!armed_) arm();
  return deadline_expired() == 1 || over() ? timed_out : waiting;
}

void IdleWatch::arm() {
  start_deadline(timeout_ms_);
  until_ms_ = platform::clock().monotonic_ms() + timeout_ms_;
  armed_ = true;
}

void IdleWatch::wait() {
  auto& clock = platform::clock();
  const int64_t now = clock.monotonic_ms();
  // A deadline that has just passed but is not yet reported as expired (its rounding to whole
  // ticks) is waited for in short sleeps.
  int64_t target = std::max(until_ms_, now + 10);
  if (watch_carrier_) target = std::min(target, now + carrier_sample_ms);
  if (prompt_end_ms > 0) target = std::min(target, std::max(prompt_end_ms, now + 1));
  clock.wait_until(target);
}
