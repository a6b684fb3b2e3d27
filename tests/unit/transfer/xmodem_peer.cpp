/*
 * Plays the line and the far end for one engine within one process. The engine calls the static
 * callbacks, which find their Peer through a file-wide pointer: transmit records a byte and hands
 * it to the test's handler, the handler queues replies with deliver, and receive takes them from
 * the inbox or lets the fake clock run to its deadline. A Peer must therefore exist before these
 * callbacks are used, and two must not live at once.
 */
#include "xmodem_peer.h"

#include <algorithm>
#include <cstdio>

namespace xm {

namespace {
Peer* current = nullptr;
}

// good_check false flips one bit in both the CRC and the sum, so header, number and data stay
// right and the check alone fails. Number 1 carries 254 as its complement.
std::vector<uint8_t> block(uint8_t header, uint8_t number, const std::vector<uint8_t>& data,
                           bool crc, bool good_check) {
  std::vector<uint8_t> out;
  out.reserve(data.size() + 5);
  out.push_back(header);
  out.push_back(number);
  out.push_back(static_cast<uint8_t>(255 - number));
  for (uint8_t b : data) out.push_back(b);
  uint16_t c = 0;
  uint8_t sum = 0;
  for (uint8_t b : data) {
    // An independent CRC-16/XMODEM (table-free, MSB first) for the peer's side.
    c = static_cast<uint16_t>(c ^ (b << 8));
    for (int i = 0; i < 8; ++i) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
    sum = static_cast<uint8_t>(sum + b);
  }
  if (!good_check) {
    c = static_cast<uint16_t>(c ^ 0x0100);
    sum = static_cast<uint8_t>(sum ^ 0x01);
  }
  if (crc) {
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c & 0xFF));
  } else {
    out.push_back(sum);
  }
  return out;
}

std::vector<uint8_t> padded(std::vector<uint8_t> data, std::size_t size) {
  data.resize(size, SUB);
  return data;
}

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> cancel_sequence() {
  std::vector<uint8_t> out(16, BS);
  std::fill(out.begin(), out.begin() + 8, CAN);
  return out;
}

Peer::Peer() {
  platform::set_clock(&clock_);
  start_ = clock_.monotonic_ms();
  current = this;
}

Peer::~Peer() {
  current = nullptr;
  platform::set_clock(nullptr);
}

int64_t Peer::now() const { return const_cast<platform::FakeClock&>(clock_).monotonic_ms() - start_; }

// The lambda holds its own copy of data because a delayed push runs after this call has returned.
void Peer::deliver(const std::vector<uint8_t>& data, int64_t delay_ms, bool line_error) {
  auto push = [this, data, line_error] {
    for (uint8_t b : data) inbox_.push_back({b, line_error});
    clock_.signal_activity();
  };
  if (delay_ms <= 0) {
    push();
  } else {
    clock_.after(delay_ms, push);
  }
}

std::vector<uint8_t> Peer::sent_bytes() const {
  std::vector<uint8_t> out;
  for (const Sent& s : sent) out.push_back(s.byte);
  return out;
}

std::vector<std::string> Peer::messages() const {
  std::vector<std::string> out;
  for (const ProgressCall& p : progress) {
    if (p.has_message && !p.message.empty()) out.push_back(p.message);
  }
  return out;
}

XferResult Peer::receive_file(std::FILE* file) {
  return xmodem_receive(file, transmit, receive, report, abort);
}

XferResult Peer::send_file(int16_t block_size, std::FILE* file) {
  return xmodem_send(block_size, file, transmit, receive, report, abort, drain);
}

// A refused byte still counts as a call but is neither recorded nor shown to the handler.
// Recording comes first, so a handler that looks at sent.size() finds the current byte included.
int Peer::transmit(uint8_t c) {
  Peer& p = *current;
  ++p.transmits_;
  if (p.fail_transmit_from >= 0 && p.transmits_ >= p.fail_transmit_from) return 1;
  p.sent.push_back({p.now(), c});
  if (p.on_byte) p.on_byte(p, c);
  return 0;
}

int Peer::receive(int32_t timeout_ms, int* error) {
  Peer& p = *current;
  int64_t deadline = p.clock_.monotonic_ms() + timeout_ms;
  for (;;) {
    // The inbox is looked at before the deadline, so a byte already there is returned even with a
    // timeout of zero.
    if (p.inbox_head_ < p.inbox_.size()) {
      Pending next = p.inbox_[p.inbox_head_++];
      if (error != nullptr) *error = next.error ? 1 : 0;
      return next.byte;
    }
    if (p.clock_.monotonic_ms() >= deadline) {
      if (error != nullptr) *error = 0;
      return -1;
    }
    p.clock_.wait_until(deadline);
  }
}

void Peer::report(int32_t blocks, int32_t bytes, const char* message) {
  current->progress.push_back({blocks, bytes, message != nullptr, message ? message : ""});
}

int Peer::abort() {
  Peer& p = *current;
  ++p.polls_;
  return (p.abort_from >= 0 && p.polls_ >= p.abort_from) ? 1 : 0;
}

void Peer::drain() { ++current->drains; }

std::FILE* file_with(const std::vector<uint8_t>& data) {
  std::FILE* f = std::tmpfile();
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::rewind(f);
  return f;
}

// Leaves the stream at its end.
std::vector<uint8_t> contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::vector<uint8_t> out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  return out;
}

}  // namespace xm
