// Two XMODEM engines joined by an in-memory line with virtual time, for tests. Each engine runs on
// a thread of its own; time moves only while both wait for a byte, and then jumps to the earlier
// deadline, so a minute of silence costs no real time and every run with the same seed is the
// same. The line can flip and drop bytes at set rates, each direction from its own seeded
// generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/xmodem.h"

struct LinkOptions {
  double flip_rate = 0.0;  // chance that a byte is changed (XOR with a random nonzero value)
  double drop_rate = 0.0;  // chance that a byte is lost
  uint32_t seed = 1;
  // The receiver's "C" never reaches the sender until the receiver has sent a NAK, so that the
  // receiver falls back to checksum mode.
  bool lose_crc_start = false;
  bool trace = false;  // keep a readable account of the line in LinkOutcome::trace
};

struct LinkOutcome {
  XferResult sent = xfer_ok;
  XferResult received = xfer_ok;
  std::vector<uint8_t> file;               // what the receiver wrote
  std::string last_send_message;           // last message the sender reported
  std::string last_receive_message;        // last message the receiver reported
  std::vector<std::string> receive_messages;
  int drains = 0;
  bool receiver_sent_nak = false;          // on a clean line: the receiver started in checksum mode
  int64_t elapsed_ms = 0;                  // virtual time until both ended
  std::string trace;
};

LinkOutcome run_link(const std::vector<uint8_t>& data, int16_t block_size,
                     const LinkOptions& options = {});

// size bytes from a generator seeded with seed: the same bytes for the same seed.
std::vector<uint8_t> random_bytes(std::size_t size, uint32_t seed);
