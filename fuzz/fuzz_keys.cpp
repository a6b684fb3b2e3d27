// Feeds arbitrary terminal input to the key decoder: every byte is either a key byte or, after a
// 0xFF marker, a pause of the next byte's milliseconds. The decoder must never crash, never hold
// more than one sequence's worth of bytes, and give only valid key codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/video/key_decoder.h"
#include "platform/video/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::KeyDecoder decoder;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {
      decoder.idle(data[++i]);
    } else {
      decoder.add(data[i]);
    }
    for (int code : decoder.take()) {
      const bool plain = code >= 0 && code <= 0xFF;
      const bool extended = (code & ~0xFF) == platform::kExtendedKey;
      if (!plain && !extended) std::abort();
    }
  }
  decoder.idle(platform::KeyDecoder::kEscapeDelayMs);
  decoder.take();
  if (decoder.pending()) std::abort();
  return 0;
}
