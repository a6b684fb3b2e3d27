// An in-memory line for tests: bytes injected as if the far end sent them, everything transmitted
// kept for inspection, status lines set by hand, and an optional scripted modem that answers what
// the host sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/line/byte_queue.h"
#include "platform/line/line.h"

namespace platform {

class ScriptLine final : public Line {
 public:
  // Bytes from the far end. Safe from the test's thread and from clock events.
  void inject(const std::string& bytes);
  // Everything transmitted since the last call.
  std::string take_sent();
  // The status inputs (msr_dcd, msr_ri, ...).
  void set_status(uint8_t status);
  // At most this many transmitted bytes are buffered before the line reports itself full.
  void set_transmit_capacity(std::size_t bytes);
  // Empties the transmit buffer (as if the wire had carried it away) and lets the UART go on.
  void drain();

  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  int32_t speed_bps() const { return speed_; }
  // Each change of DTR/RTS as a pair, in order.
  const std::vector<std::pair<bool, bool>>& control_history() const { return controls_; }
  std::size_t flush_count() const { return flushes_; }

  // The scripted modem: called (interrupt lock held) with each block the UART sent, at the end of
  // the interrupt that sent it. It may inject replies.
  std::function<void(ScriptLine&, const std::string&)> on_transmit;

  bool receive(uint8_t& byte) override;
  bool receive_ready() override { return !incoming_.empty(); }
  std::size_t transmit(const uint8_t* data, std::size_t n) override;
  bool transmit_ready() override { return pending_.size() < capacity_; }
  std::size_t transmit_room() override {
    return capacity_ > pending_.size() ? capacity_ - pending_.size() : 0;
  }
  bool transmit_idle() override { return pending_.empty(); }
  void set_speed(int32_t bps) override { speed_ = bps; }
  void set_control(bool dtr, bool rts) override;
  uint8_t modem_status() override { return status_; }
  bool can_hold_back() override { return false; }
  void flush() override;

 private:
  ByteQueue incoming_;
  std::string pending_;  // transmitted, not yet flushed
  std::string sent_;
  std::size_t capacity_ = static_cast<std::size_t>(-1);
  uint8_t status_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
  int32_t speed_ = 0;
  std::size_t flushes_ = 0;
  std::vector<std::pair<bool, bool>> controls_;
};

}  // namespace platform
