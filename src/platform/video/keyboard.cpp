// Placeholder until the keyboard lands: no keys.
#include "platform/video/keyboard.h"

namespace platform {
bool key_waiting() { return false; }
int read_key() { return -1; }
}  // namespace platform
