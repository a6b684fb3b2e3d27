// The built-in virtual modem: a Hayes core (hayes_core.h) answering TCP callers, raw or by telnet
// (telnet_codec.h). One caller at a time; a second one, while the line rings or is busy, is given
// a short busy text and closed.
//
// Set up for telnet, the modem serves raw callers on the same port: it sends its option offers as
// a caller connects and takes him for a telnet client only when his first bytes are a telnet
// command (the answer to an offer). A first byte that is anything else, or no byte within
// telnet_probe_ms, makes him a raw caller: no command processing, no 0xFF doubling. Nothing goes
// to the caller until this is decided. Every connection gets TCP_NODELAY, so that an acknowledgement is
// never held back. Each caller's address is kept for the operator (take_notice, caller_address)
// and written on standard error when the host runs headless. Failed logons are counted by address
// (caller_lockout.h): an address with too many is answered BUSY, without a ring, until its time is
// up, and the operator is told (standard error when headless, else take_alert).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/line/byte_queue.h"
#include "platform/line/caller_lockout.h"
#include "platform/line/hayes_core.h"
#include "platform/line/line.h"
#include "platform/line/telnet_codec.h"

namespace platform {

class VirtualModemLine final : public Line {
 public:
  // How long a telnet-configured modem waits for a caller's first bytes before it takes him as a
  // raw caller (a telnet client answers the offers at once; the host answers on the first ring).
  static constexpr int64_t telnet_probe_ms = 2000;
  // Unless set otherwise: 5 failed logons from one address within 10 minutes refuse it for 10.
  static constexpr int default_logon_failures = 5;
  static constexpr int default_logon_minutes = 10;

  // Listens on host:port (port 0: any free port). Null, with the reason in error, on failure.
  // host is a numeric IPv4 or IPv6 address (null or empty: 127.0.0.1); the IPv6 address :: takes
  // IPv4 callers too where the system allows it.
  static std::unique_ptr<VirtualModemLine> listen(const char* host, uint16_t port, bool telnet,
                                                  char* error, std::size_t error_size);
  // Takes a socket that already listens (one passed by the service manager) instead of binding
  // one; the line owns it from here. Null, with the reason in error, when it is no listening TCP
  // socket.
  static std::unique_ptr<VirtualModemLine> adopt(int listen_fd, bool telnet, char* error,
                                                 std::size_t error_size);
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
  int64_t next_timer_ms() override;
  bool os_io(const pollfd* ready, std::size_t count) override;
  void service(int64_t now_ms) override;
  void flush() override;
  bool take_notice(char* out, std::size_t size) override;
  bool take_alert(char* out, std::size_t size) override;
  void set_logon_limit(int failures, int minutes) override;
  bool logon_failed(int64_t now_ms, char* note, std::size_t size) override;
  void call_begins() override { call_ip_ = logon_ip_; }
  void call_ends() override { call_ip_.clear(); }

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
  void classify_caller(int64_t now);
  bool refuse_locked_out(int fd, const std::string& ip, const std::string& who, int64_t now);
  void refuse(int fd, const std::string& text, bool tell);

  int listen_fd_;
  uint16_t local_port_;
  bool telnet_;
  int caller_fd_ = -1;
  std::string caller_address_;
  std::string notice_;
  std::vector<std::string> alerts_;  // for the console, oldest first (a few at most)
  std::string logon_ip_;  // the address of the last caller connected, kept after he hung up
  std::string call_ip_;   // the address of the current call's caller, from call_begins to call_ends
  CallerLockout lockout_;
  HayesCore core_;
  std::unique_ptr<TelnetCodec> codec_;
  bool probing_ = false;    // telnet offers sent; not yet known whether he speaks telnet
  int64_t probe_end_ = 0;   // when a caller who has said nothing is taken as raw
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
