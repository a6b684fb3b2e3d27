#include "platform/video/keyboard.h"

#include <deque>
#include <mutex>

#include "platform/clock/clock.h"

namespace platform {

namespace {

// Far more than the BIOS's 15 keys: a paste of a line still fits, a stuck key cannot grow it.
constexpr std::size_t kQueueBytes = 256;

std::mutex queue_mutex;
std::deque<uint8_t>& queue() {
  static std::deque<uint8_t> q;
  return q;
}

}  // namespace

bool key_waiting() {
  std::lock_guard lock(queue_mutex);
  return !queue().empty();
}

int read_key() {
  std::lock_guard lock(queue_mutex);
  if (queue().empty()) return -1;
  const int byte = queue().front();
  queue().pop_front();
  return byte;
}

void push_key(int code) {
  {
    std::lock_guard lock(queue_mutex);
    if ((code & kExtendedKey) != 0) {
      if (queue().size() + 2 > kQueueBytes) return;
      queue().push_back(0);
      queue().push_back(static_cast<uint8_t>(code & 0xFF));
    } else {
      if (queue().size() + 1 > kQueueBytes) return;
      queue().push_back(static_cast<uint8_t>(code & 0xFF));
    }
  }
  clock().signal_activity();
}

void clear_keys() {
  std::lock_guard lock(queue_mutex);
  queue().clear();
}

}  // namespace platform
