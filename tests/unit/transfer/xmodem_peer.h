// A scripted far end for one XMODEM engine, on the fake clock: the engine's callbacks read from
// and write to it, time moves only while the engine waits, and the peer reacts to what the engine
// sends through a handler that can answer at once or at a later time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "transfer/xmodem.h"

namespace xm {

constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, BS = 0x08, NAK = 0x15, CAN = 0x18,
                  SUB = 0x1A;

struct Sent {
  int64_t at;  // ms since the peer was made
  uint8_t byte;
};

struct ProgressCall {
  int32_t blocks;
  int32_t bytes;
  bool has_message;
  std::string message;
};

// A whole block as it goes on the line.
std::vector<uint8_t> block(uint8_t header, uint8_t number, const std::vector<uint8_t>& data,
                           bool crc, bool good_check = true);
// data filled up to size with 0x1A.
std::vector<uint8_t> padded(std::vector<uint8_t> data, std::size_t size);
// The bytes of a text.
std::vector<uint8_t> bytes(const std::string& text);
// Eight CAN then eight BS.
std::vector<uint8_t> cancel_sequence();

class Peer {
 public:
  Peer();
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Bytes that reach the engine delay_ms from now (0: before its next read).
  void deliver(const std::vector<uint8_t>& bytes, int64_t delay_ms = 0, bool line_error = false);
  int64_t now() const;  // ms since the peer was made

  // Called after every byte the engine sends.
  std::function<void(Peer&, uint8_t)> on_byte;
  // transmit fails from this call on (-1: never); abort answers 1 from this poll on (-1: never).
  int fail_transmit_from = -1;
  int abort_from = -1;

  std::vector<Sent> sent;
  std::vector<ProgressCall> progress;
  int drains = 0;
  std::vector<uint8_t> sent_bytes() const;
  std::vector<std::string> messages() const;  // the non-empty messages, in order

  XferResult receive_file(std::FILE* file);
  XferResult send_file(int16_t block_size, std::FILE* file);

  static int transmit(uint8_t c);
  static int receive(int32_t timeout_ms, int* error);
  static void report(int32_t blocks, int32_t bytes, const char* message);
  static int abort();
  static void drain();

 private:
  platform::FakeClock clock_;
  int64_t start_;
  struct Pending {
    uint8_t byte;
    bool error;
  };
  std::vector<Pending> inbox_;
  std::size_t inbox_head_ = 0;
  int transmits_ = 0;
  int polls_ = 0;
};

// A temporary file holding data, positioned at its start.
std::FILE* file_with(const std::vector<uint8_t>& data);
std::vector<uint8_t> contents(std::FILE* f);

}  // namespace xm
