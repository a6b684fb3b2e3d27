// A real serial device (a modem or a null-modem cable on /dev/ttyS0, /dev/ttyUSB0, ...): raw 8N1,
// the speed the UART's divisor gives (7200 and 14400 included), DTR and RTS out, DCD and RI in.
// The device is opened exclusively; its settings are restored when the line is closed.
//
// A device without modem-status lines (a pseudo-terminal, some USB adapters: the status query
// fails) is taken as a null-modem cable that loops them back: carrier, DSR and CTS always on, no
// ring. has_status_lines says which kind it is, so that the operator can be told.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/line/byte_queue.h"
#include "platform/line/line.h"

namespace platform {

class TtyLine final : public Line {
 public:
  // Opens the device. Null, with the reason in error, on failure.
  static std::unique_ptr<TtyLine> open_device(const char* path, char* error, std::size_t error_size);
  // What can be known of path without opening it (opening a tty raises DTR): that it is a
  // character device that this process may read and write. False, with the message open_device
  // would give, otherwise.
  static bool check_device(const char* path, char* error, std::size_t error_size);
  ~TtyLine() override;

  bool has_status_lines() const { return status_lines_; }

  bool receive(uint8_t& byte) override { return in_.take(&byte, 1) == 1; }
  bool receive_ready() override { return !in_.empty(); }
  std::size_t receive_block(uint8_t* out, std::size_t max) override { return in_.take(out, max); }
  std::size_t transmit(const uint8_t* data, std::size_t n) override;
  bool transmit_ready() override { return transmit_room() > 0; }
  std::size_t transmit_room() override {
    std::size_t queued = out_.size() + outbox_size_.load();
    return queued < max_out ? max_out - queued : 0;
  }
  bool transmit_idle() override { return out_.empty() && outbox_size_.load() == 0; }
  void set_speed(int32_t bps) override;
  void set_control(bool dtr, bool rts) override;
  uint8_t modem_status() override;
  void poll_fds(std::vector<pollfd>& fds) override;
  bool os_io(const pollfd* ready, std::size_t count) override;
  void service(int64_t now_ms) override;

 private:
  static constexpr std::size_t max_out = 64 * 1024;
  static constexpr std::size_t max_in = 64 * 1024;
  TtyLine(int fd, const termios& saved, bool status_lines);
  bool write_out();

  int fd_;
  bool status_lines_;
  bool broken_ = false;
  termios saved_;
  ByteQueue in_;   // for the UART's receiver
  ByteQueue out_;  // from the UART's transmitter
  // The OS side, touched only by the thread that serves the line.
  ByteQueue inbox_;
  ByteQueue outbox_;
  bool read_ready_ = true;
  std::atomic<std::size_t> outbox_size_{0};  // read by the foreground's transmit
};

// Sets any speed in bit/s on a tty (termios2), for speeds that have no B-constant. True on success.
bool tty_set_any_speed(int fd, int32_t bps);
// The output speed of a tty in bit/s; -1 when it cannot be read.
int32_t tty_get_speed(int fd);

}  // namespace platform
