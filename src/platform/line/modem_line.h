// The built-in virtual modem: a Hayes core (hayes_core.h) answering TCP callers, raw or by telnet
// (telnet_codec.h). One caller at a time; a second one, while the line rings or is busy, is given
// a short busy text and closed. Every connection gets TCP_NODELAY, so that an acknowledgement is
// never held back. Each caller's address is kept for the operator (take_notice, caller_address)
// and written on standard error when the host runs headless.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/line/byte_queue.h"
#include "platform/line/hayes_core.h"
#include "platform/line/line.h"
#include "platform/line/telnet_codec.h"

namespace platform {

class VirtualModemLine final : public Line {
 public:
  // Listens on host:port (port 0: any free port). Null, with the reason in error, on failure.
  static std::unique_ptr<VirtualModemLine> listen(const char* host, uint16_t port, bool telnet,
                                                  char* error, std::size_t error_size);
  ~VirtualModemLine() override;

  uint16_t local_port() const { return local_port_; }
  const std::string& caller_address() const { return caller_address_; }
  HayesCore& core() { return core_; }

  bool receive(uint8_t& byte) override;
  bool receive_ready() override { return !core_.to_terminal().empty(); }
  std::size_t receive_block(uint8_t* out, std::size_t max) override {
    return core_.to_terminal().take(out, max);
  }
  std::size_t transmit(const uint8_t* data, std::size_t n) override;
  bool transmit_ready() override;
  std::size_t transmit_room() override;
  bool transmit_idle() override;
  void set_speed(int32_t bps) override { core_.set_speed(bps); }
  void set_control(bool dtr, bool rts) override;
  uint8_t modem_status() override { return core_.status(); }
  void set_answer_mode(AnswerMode mode) override { core_.set_answer_mode(mode); }
  void poll_fds(std::vector<pollfd>& fds) override;
  int64_t next_timer_ms() override { return core_.next_timer(); }
  bool os_io(const pollfd* ready, std::size_t count) override;
  void service(int64_t now_ms) override;
  void flush() override;
  bool take_notice(char* out, std::size_t size) override;

 private:
  VirtualModemLine(int listen_fd, uint16_t port, bool telnet);
  void absorb_terminal(int64_t now);
  void accept_callers(int64_t now);
  void take_inbox(int64_t now);
  void move_to_wire();
  void hand_to_os();
  bool write_wire();
  void close_caller();
  void handle_disconnect();

  int listen_fd_;
  uint16_t local_port_;
  bool telnet_;
  int caller_fd_ = -1;
  std::string caller_address_;
  std::string notice_;
  HayesCore core_;
  std::unique_ptr<TelnetCodec> codec_;
  ByteQueue from_terminal_;  // transmitted by the UART since the last flush
  ByteQueue outgoing_;       // bytes for the caller's socket, not yet handed to the OS side
  // The OS side, touched only by the thread that serves the line.
  ByteQueue wire_;           // bytes for the caller's socket
  ByteQueue inbox_;          // bytes read from the caller's socket
  bool listen_ready_ = false;
  bool read_ready_ = false;
  bool write_blocked_ = false;
  bool caller_gone_ = false;  // his side closed or broke
  std::atomic<std::size_t> wire_size_{0};  // read by the foreground's transmit
};

}  // namespace platform
