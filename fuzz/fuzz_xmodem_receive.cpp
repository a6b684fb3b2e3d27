// Drives the XMODEM receiver with arbitrary line bytes. The first three bytes choose the line's
// faults: which received bytes carry a line error, when the local user cancels, when the line goes
// away; the rest is what the sender sends, byte after byte. 0xFE followed by any other byte is a
// time-out (the line stays quiet for that read), 0xFE 0xFE a literal 0xFE; after the end every
// read times out. Every call must end with a result in range whose message is the last one
// reported.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "transfer/xmodem.h"

namespace {

const uint8_t* line_data = nullptr;
std::size_t line_size = 0;
std::size_t line_pos = 0;
unsigned error_every = 0;
unsigned abort_at = 0;
unsigned fail_transmit_at = 0;
unsigned received = 0;
unsigned polls = 0;
unsigned transmits = 0;
const char* last_message = nullptr;
bool counts_bad = false;

int transmit(uint8_t) {
  ++transmits;
  return (fail_transmit_at != 0 && transmits >= fail_transmit_at) ? 1 : 0;
}

int receive(int32_t timeout_ms, int* error) {
  if (timeout_ms <= 0) __builtin_trap();
  if (error != nullptr) *error = 0;
  if (line_pos >= line_size) return -1;
  uint8_t c = line_data[line_pos++];
  if (c == 0xFE && line_pos < line_size) {
    uint8_t next = line_data[line_pos++];
    if (next != 0xFE) return -1;
  }
  ++received;
  if (error != nullptr) *error = (error_every != 0 && received % error_every == 0) ? 1 : 0;
  return c;
}

void progress(int32_t blocks, int32_t bytes, const char* message) {
  if (message != nullptr) last_message = message;
  if (message == nullptr && (blocks < 1 || bytes < 0)) counts_bad = true;
}

int abort_poll() {
  ++polls;
  return (abort_at != 0 && polls >= abort_at) ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "wb");
  if (size < 3 || sink == nullptr) return 0;
  error_every = data[0] & 0x0F;
  abort_at = data[1];
  fail_transmit_at = data[2] < 0x80 ? 0u : static_cast<unsigned>(data[2] & 0x7F) * 4u;
  line_data = data + 3;
  line_size = size - 3;
  line_pos = 0;
  received = polls = transmits = 0;
  last_message = nullptr;
  counts_bad = false;

  XferResult r = xmodem_receive(sink, transmit, receive, progress, abort_poll);
  if (r < 0 || r >= xfer_result_count) __builtin_trap();
  if (last_message == nullptr || std::strcmp(last_message, xfer_messages[r]) != 0) __builtin_trap();
  if (counts_bad) __builtin_trap();
  return 0;
}
