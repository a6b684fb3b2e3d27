#include "platform/line/modem_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock/clock.h"
#include "platform/line/net_address.h"
#include "platform/video/conio.h"

namespace platform {

namespace {

constexpr std::size_t max_to_terminal = 256 * 1024;  // caller's data waiting for the UART
constexpr std::size_t max_to_wire = 1024 * 1024;     // host's data waiting for the socket
constexpr std::size_t read_block = 64 * 1024;  // one read from the caller's socket


void set_nodelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

uint16_t local_port_of(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return 0;
}

constexpr std::size_t max_alerts = 8;
constexpr int64_t minute_ms = 60000;

}  // namespace

std::unique_ptr<VirtualModemLine> VirtualModemLine::listen(const char* host, uint16_t port,
                                                           bool telnet, char* error,
                                                           std::size_t error_size) {
  const char* address = (host == nullptr || host[0] == '\0') ? "127.0.0.1" : host;
  const std::string where = endpoint_text(address, port);
  sockaddr_storage addr{};
  socklen_t addr_length = 0;
  if (!numeric_address(address, port, addr, addr_length)) {
    std::snprintf(error, error_size, "Not an IPv4 or IPv6 address for the virtual modem: %s", address);
    return nullptr;
  }
  int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    std::snprintf(error, error_size, "Cannot open a socket for %s: %s", where.c_str(), std::strerror(errno));
    return nullptr;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (addr.ss_family == AF_INET6) {
    // [::] takes IPv4 callers too (as ::ffff:a.b.c.d) where the system allows it; any other IPv6
    // address takes its own family only.
    int v6only = unspecified_ipv6(addr) ? 0 : 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), addr_length) != 0 || ::listen(fd, 4) != 0) {
    int err = errno;
    close(fd);
    if (err == EADDRINUSE) {
      std::snprintf(error, error_size, "TCP port %s is in use", where.c_str());
    } else {
      std::snprintf(error, error_size, "Cannot listen on %s: %s", where.c_str(), std::strerror(err));
    }
    return nullptr;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  return std::unique_ptr<VirtualModemLine>(new VirtualModemLine(fd, local_port_of(bound), telnet));
}

std::unique_ptr<VirtualModemLine> VirtualModemLine::adopt(int listen_fd, bool telnet, char* error,
                                                          std::size_t error_size) {
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  int listening = 0;
  socklen_t flag_len = sizeof listening;
  if (getsockname(listen_fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0 ||
      (bound.ss_family != AF_INET && bound.ss_family != AF_INET6) ||
      getsockopt(listen_fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_len) != 0 || listening == 0) {
    std::snprintf(error, error_size, "The socket passed by the service manager is not a listening TCP socket");
    return nullptr;
  }
  // Accepting goes on until no caller is left: the socket must not block.
  fcntl(listen_fd, F_SETFL, fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
  fcntl(listen_fd, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<VirtualModemLine>(new VirtualModemLine(listen_fd, local_port_of(bound), telnet));
}

VirtualModemLine::VirtualModemLine(int listen_fd, uint16_t port, bool telnet)
    : listen_fd_(listen_fd), local_port_(port), telnet_(telnet) {
  set_logon_limit(default_logon_failures, default_logon_minutes);
}

VirtualModemLine::~VirtualModemLine() {
  close_caller();
  if (listen_fd_ >= 0) close(listen_fd_);
}

bool VirtualModemLine::receive(uint8_t& byte) {
  return core_.to_terminal().take(&byte, 1) == 1;
}

std::size_t VirtualModemLine::transmit(const uint8_t* data, std::size_t n) {
  if (!transmit_ready()) return 0;
  from_terminal_.append(data, n);
  return n;
}

bool VirtualModemLine::transmit_ready() { return transmit_room() > 0; }

std::size_t VirtualModemLine::transmit_room() {
  std::size_t queued =
      from_terminal_.size() + outgoing_.size() + wire_size_.load() + core_.to_caller().size();
  return queued < max_to_wire ? max_to_wire - queued : 0;
}

bool VirtualModemLine::transmit_idle() {
  return from_terminal_.empty() && outgoing_.empty() && core_.to_caller().empty() &&
         wire_size_.load() == 0;
}

void VirtualModemLine::absorb_terminal(int64_t now) {
  if (from_terminal_.empty()) return;
  core_.terminal_bytes(from_terminal_.front(), from_terminal_.size(), now);
  from_terminal_.clear();
}

void VirtualModemLine::set_control(bool dtr, bool) {
  int64_t now = clock().monotonic_ms();
  absorb_terminal(now);  // what was sent before DTR changed goes first
  core_.set_dtr(dtr, now);
  wake();  // a hang-up closes the caller's socket on the interrupt thread
}

void VirtualModemLine::poll_fds(std::vector<pollfd>& fds) {
  // Callers who come while the host has yet to hang up after a call wait in the listening queue.
  fds.push_back({core_.awaiting_host() ? -1 : listen_fd_, POLLIN, 0});
  short events = 0;
  if (caller_fd_ >= 0 && !caller_gone_) {
    if (inbox_.size() < read_block && core_.to_terminal().size() < max_to_terminal) events |= POLLIN;
    if (!wire_.empty()) events |= POLLOUT;
  }
  fds.push_back({events != 0 ? caller_fd_ : -1, events, 0});
}

bool VirtualModemLine::os_io(const pollfd* ready, std::size_t count) {
  if (ready != nullptr && count >= 2) {
    listen_ready_ = listen_ready_ || (ready[0].revents & POLLIN);
    if (ready[1].revents & (POLLIN | POLLHUP | POLLERR)) read_ready_ = true;
    if (ready[1].revents & (POLLOUT | POLLHUP | POLLERR)) write_blocked_ = false;
  }
  bool moved = write_wire();
  if (caller_fd_ >= 0 && !caller_gone_ && read_ready_ && inbox_.size() < read_block &&
      core_.to_terminal().size() < max_to_terminal) {
    uint8_t buffer[read_block];
    ssize_t n = read(caller_fd_, buffer, sizeof buffer);
    if (n > 0) {
      inbox_.append(buffer, static_cast<std::size_t>(n));
      moved = true;
      // A short read emptied the socket: poll() tells when there is more, which saves a read that
      // would only say so.
      if (static_cast<std::size_t>(n) < sizeof buffer) read_ready_ = false;
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      caller_gone_ = true;
      moved = true;
    } else {
      read_ready_ = false;
    }
  }
  return moved;
}

void VirtualModemLine::accept_callers(int64_t now) {
  listen_ready_ = false;
  for (;;) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    set_nodelay(fd);
    const std::string ip = peer_ip(reinterpret_cast<const sockaddr*>(&addr));
    const std::string who = peer_text(reinterpret_cast<const sockaddr*>(&addr));
    if (refuse_locked_out(fd, ip, who, now)) continue;
    if (caller_fd_ >= 0 || !core_.caller_arrived(now)) {
      // Told to the operator in the journal only: on the console a busy line is no news.
      refuse(fd, "Busy: refused caller from " + who, con_headless());
      continue;
    }
    caller_fd_ = fd;
    logon_ip_ = ip;
    caller_gone_ = false;
    read_ready_ = true;
    write_blocked_ = false;
    caller_address_ = who;
    notice_ = "Caller from " + who;  // the host writes it in its journal, in turn with its own lines
    wire_.clear();
    outgoing_.clear();
    inbox_.clear();
    probing_ = false;
    if (telnet_) {
      codec_ = std::make_unique<TelnetCodec>(outgoing_);
      codec_->start();
      probing_ = true;
      probe_end_ = now + telnet_probe_ms;
    }
  }
}

// Decides, from the caller's first bytes or the end of the probe, whether he speaks telnet. A
// telnet command begins with IAC and a command byte (SE to DONT); IAC IAC is a data byte 0xFF.
void VirtualModemLine::classify_caller(int64_t now) {
  if (!probing_) return;
  bool telnet = false;
  if (!inbox_.empty()) {
    const uint8_t* bytes = inbox_.front();
    if (bytes[0] == 0xFF && inbox_.size() < 2 && now < probe_end_ && !caller_gone_) return;
    telnet = bytes[0] == 0xFF && inbox_.size() >= 2 && bytes[1] >= 240 && bytes[1] != 0xFF;
  } else if (now < probe_end_ && !caller_gone_ && caller_fd_ >= 0) {
    return;
  }
  probing_ = false;
  if (!telnet) codec_.reset();
}

// Gives a caller the busy text and closes his connection; with tell, the operator is told why (the
// host takes the alert and shows or journals it).
void VirtualModemLine::refuse(int fd, const std::string& text, bool tell) {
  const char* busy = HayesCore::busy_text();
  // The caller may have closed already: no SIGPIPE for that.
  ssize_t w = send(fd, busy, std::strlen(busy), MSG_NOSIGNAL);
  (void)w;
  close(fd);
  if (!tell) return;
  if (alerts_.size() >= max_alerts) alerts_.erase(alerts_.begin());
  alerts_.push_back(text);
}

bool VirtualModemLine::refuse_locked_out(int fd, const std::string& ip, const std::string& who,
                                         int64_t now) {
  int64_t until = lockout_.refused_until(ip.c_str(), now);
  if (until == 0) return false;
  const int64_t minutes = (until - now + minute_ms - 1) / minute_ms;
  const std::string text = "Busy: refused caller from " + who + " after " +
                           std::to_string(lockout_.failures_limit()) + " failed logons (for " +
                           std::to_string(minutes) + (minutes == 1 ? " more minute)" : " more minutes)");
  refuse(fd, text, true);
  return true;
}

void VirtualModemLine::take_inbox(int64_t now) {
  classify_caller(now);
  if (probing_) return;  // what he sent so far waits for the decision
  if (!inbox_.empty()) {
    if (codec_) {
      ByteQueue data;
      codec_->decode(inbox_.front(), inbox_.size(), data);
      core_.caller_bytes(data.front(), data.size(), now);
    } else {
      core_.caller_bytes(inbox_.front(), inbox_.size(), now);
    }
    inbox_.clear();
  }
  if (caller_gone_ && caller_fd_ >= 0) {
    // The caller closed his side: what was still queued for him is dropped.
    close_caller();
    core_.caller_left(now);
    core_.to_caller().clear();
  }
}

void VirtualModemLine::move_to_wire() {
  ByteQueue& out = core_.to_caller();
  if (out.empty() || probing_) return;
  if (caller_fd_ < 0) {
    out.clear();
    return;
  }
  if (codec_) {
    codec_->encode(out.front(), out.size());
  } else {
    outgoing_.append(out.front(), out.size());
  }
  out.clear();
}

bool VirtualModemLine::write_wire() {
  bool moved = false;
  while (caller_fd_ >= 0 && !caller_gone_ && !write_blocked_ && !wire_.empty()) {
    ssize_t n = send(caller_fd_, wire_.front(), wire_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      wire_.drop(static_cast<std::size_t>(n));
      moved = true;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      write_blocked_ = true;
      break;
    }
    // The connection broke: what was queued for him is dropped; reading finds the end.
    wire_.clear();
    caller_gone_ = true;
    moved = true;
  }
  wire_size_.store(wire_.size());
  return moved;
}

void VirtualModemLine::close_caller() {
  if (caller_fd_ >= 0) close(caller_fd_);
  caller_fd_ = -1;
  caller_gone_ = false;
  probing_ = false;
  codec_.reset();
  wire_.clear();
  outgoing_.clear();
  wire_size_.store(0);
  inbox_.clear();
}

void VirtualModemLine::hand_to_os() {
  if (outgoing_.empty()) return;
  if (caller_fd_ >= 0) wire_.append(outgoing_.front(), outgoing_.size());
  outgoing_.clear();
  wire_size_.store(wire_.size());
}

void VirtualModemLine::handle_disconnect() {
  if (!core_.take_disconnect()) return;
  if (probing_) {
    // Hung up before he said anything (no answer): what the modem has for him goes as it is.
    probing_ = false;
    codec_.reset();
    move_to_wire();
  }
  hand_to_os();
  write_blocked_ = false;
  write_wire();  // what is still queued for him goes if the socket takes it now
  close_caller();
}

void VirtualModemLine::service(int64_t now_ms) {
  // A caller who has left is taken off the line before new callers are looked at: the next one
  // then waits for the host's hang-up instead of finding the line busy.
  take_inbox(now_ms);
  if (listen_ready_ && !core_.awaiting_host()) accept_callers(now_ms);
  core_.tick(now_ms);
  flush();
  hand_to_os();
  handle_disconnect();
}

int64_t VirtualModemLine::next_timer_ms() {
  int64_t t = core_.next_timer();
  if (probing_ && (t < 0 || probe_end_ < t)) t = probe_end_;
  return t;
}

void VirtualModemLine::flush() {
  absorb_terminal(clock().monotonic_ms());
  move_to_wire();
}

bool VirtualModemLine::take_notice(char* out, std::size_t size) {
  if (notice_.empty() || size == 0) return false;
  std::snprintf(out, size, "%s", notice_.c_str());
  notice_.clear();
  return true;
}

}  // namespace platform

namespace platform {

bool VirtualModemLine::take_alert(char* out, std::size_t size) {
  if (alerts_.empty() || size == 0) return false;
  std::snprintf(out, size, "%s", alerts_.front().c_str());
  alerts_.erase(alerts_.begin());
  return true;
}

void VirtualModemLine::set_logon_limit(int failures, int minutes) {
  lockout_.set_limit(failures, minutes * minute_ms, minutes * minute_ms);
}

bool VirtualModemLine::logon_failed(int64_t now_ms, char* note, std::size_t size) {
  if (call_ip_.empty() || !lockout_.failed(call_ip_.c_str(), now_ms)) return false;
  const int64_t minutes = lockout_.lock_ms() / minute_ms;
  std::snprintf(note, size, "%d failed logons from %s: it is answered BUSY for %lld minutes",
                lockout_.failures_limit(), call_ip_.c_str(), static_cast<long long>(minutes));
  return true;
}

}  // namespace platform
