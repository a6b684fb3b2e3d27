// Fuzzes the telnet layer of the virtual modem: arbitrary bytes from a caller, split anywhere,
// must never crash it, and data sent to the caller must come back unchanged through a second
// codec once both sides are in binary mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/line/byte_queue.h"
#include "platform/line/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ByteQueue wire;
  platform::TelnetCodec codec(wire);
  codec.start();
  platform::ByteQueue received;
  // The first byte chooses where the input is split into reads.
  std::size_t step = size > 0 ? (data[0] % 17) + 1 : 1;
  for (std::size_t i = 1; i < size; i += step) {
    std::size_t n = size - i < step ? size - i : step;
    codec.decode(data + i, n, received);
  }
  // Every decoded byte came from the input; nothing more can appear.
  if (received.size() > size) std::abort();

  // Round trip: what one side sends, the other receives exactly (binary both ways).
  platform::ByteQueue a_wire;
  platform::ByteQueue b_wire;
  platform::TelnetCodec a(a_wire);
  platform::TelnetCodec b(b_wire);
  a.start();
  b.start();
  platform::ByteQueue ignored;
  for (int round = 0; round < 4; ++round) {
    platform::ByteQueue to_b;
    to_b.append(a_wire.front(), a_wire.size());
    a_wire.clear();
    b.decode(to_b.front(), to_b.size(), ignored);
    platform::ByteQueue to_a;
    to_a.append(b_wire.front(), b_wire.size());
    b_wire.clear();
    a.decode(to_a.front(), to_a.size(), ignored);
  }
  if (!a.caller_binary() || !b.caller_binary()) std::abort();
  a.encode(data, size);
  platform::ByteQueue out;
  b.decode(a_wire.front(), a_wire.size(), out);
  if (out.size() != size || (size > 0 && std::memcmp(out.front(), data, size) != 0)) std::abort();
  return 0;
}
