// Placeholder until the line backends land.
#include "platform/line/attach.h"

namespace platform {
bool attach_line(uint16_t, const LineTarget&, char*, std::size_t) { return true; }
void detach_line() {}
}  // namespace platform
