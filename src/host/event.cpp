/*
 * Decides whether the daily event is due and turns that into a stop request. note_call_time has to
 * run at the start of a call, because mode 1 measures from the time it stored.
 */
#include "host/event.h"

#include <cstdio>

#include "config/session_state.h"
#include "config/settings.h"
#include "host/journal.h"
#include "platform/clock/clock.h"

void note_call_time() {
  const std::tm now = platform::local_time();
  session.call_hour = static_cast<int16_t>(now.tm_hour);
  session.call_minute = static_cast<int16_t>(now.tm_min);
}

int check_event(int mode) {
  const std::tm now = platform::local_time();
  if (mode == 0) return (now.tm_hour == settings.event_hour && now.tm_min == settings.event_minute) ? 1 : 0;
  if (mode != 1) return 0;
  int event = settings.event_hour * 100 + settings.event_minute;
  const int start = session.call_hour * 100 + session.call_minute;
  int current = now.tm_hour * 100 + now.tm_min;
  // Start 2350, event 5, now 10: event becomes 2405 and current 2410, so the event counts. An
  // event at 2355 is not shifted and counts too.
  if (start > current) {  // midnight passed during the call
    if (event <= current) event += 2400;
    current += 2400;
  }
  return (start <= event && event <= current) ? 1 : 0;
}

void stop_at_event(int mode) {
  // Also writes 0 over an earlier request, so after_call asks only when none is set.
  session.stop_requested = static_cast<int16_t>(check_event(mode));
  if (session.stop_requested == 0) return;
  char reason[40];
  std::snprintf(reason, sizeof reason, "the event time %02d:%02d", settings.event_hour, settings.event_minute);
  journal_stop_reason(reason);
}
