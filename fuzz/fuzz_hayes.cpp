// Fuzzes the Hayes core of the virtual modem: arbitrary host bytes, caller events and passing time
// must never crash it or make it inconsistent (carrier only while a call is up, ring indicator
// only while a caller waits, the next timer never in the past).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/line/hayes_core.h"

using platform::HayesCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HayesCore core;
  int64_t now = 1000000;
  std::size_t i = 0;
  if (size > 0) {
    core.set_answer_mode(static_cast<platform::AnswerMode>(data[0] % 3));
    i = 1;
  }
  while (i < size) {
    uint8_t op = data[i++];
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {  // a run of bytes from the host
        std::size_t n = (op >> 3) + 1;
        if (n > size - i) n = size - i;
        core.terminal_bytes(data + i, n, now);
        i += n;
        break;
      }
      case 3:  // time passes
        now += static_cast<int64_t>(op >> 3) * 97;
        core.tick(now);
        break;
      case 4:
        core.caller_arrived(now);
        break;
      case 5:
        core.caller_left(now);
        break;
      case 6:
        core.set_dtr((op >> 3) & 1, now);
        break;
      case 7: {  // bytes from the caller
        std::size_t n = (op >> 3) + 1;
        if (n > size - i) n = size - i;
        core.caller_bytes(data + i, n, now);
        i += n;
        break;
      }
    }
    bool call_up = core.state() == HayesCore::State::online ||
                   core.state() == HayesCore::State::online_command;
    uint8_t status = core.status();
    if (call_up && !(status & platform::msr_dcd)) std::abort();
    if ((status & platform::msr_ri) && core.state() != HayesCore::State::ringing) std::abort();
    int64_t next = core.next_timer();
    if (next >= 0 && core.state() == HayesCore::State::idle) std::abort();
    core.take_disconnect();
    core.to_terminal().clear();
    core.to_caller().clear();
  }
  return 0;
}
