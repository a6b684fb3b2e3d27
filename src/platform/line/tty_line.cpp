/*
 * Drives a serial device through two pairs of queues. transmit() fills out_, service() moves it to
 * outbox_ and inbox_ to in_, and only os_io() and the destructor exchange bytes with the device.
 * poll_fds() says what to wait for, and its result goes to the next os_io(). The device is set to
 * raw mode on opening and gets its saved settings back on destruction.
 */
#include "platform/line/tty_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

// Judges the path by stat and access alone, without opening the device, so its modem lines and
// settings stay untouched.
bool TtyLine::check_device(const char* path, char* error, std::size_t error_size) {
  struct stat st{};
  if (stat(path, &st) != 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      std::snprintf(error, error_size, "No such serial device: %s", path);
    } else {
      std::snprintf(error, error_size, "Cannot open serial device %s: %s", path, std::strerror(err));
    }
    return false;
  }
  if (!S_ISCHR(st.st_mode)) {
    std::snprintf(error, error_size, "Not a serial device: %s", path);
    return false;
  }
  if (access(path, R_OK | W_OK) != 0) {
    std::snprintf(error, error_size, "Cannot open serial device %s: %s", path, std::strerror(errno));
    return false;
  }
  return true;
}

std::unique_ptr<TtyLine> TtyLine::open_device(const char* path, char* error, std::size_t error_size) {
  // O_NONBLOCK keeps the open from waiting for carrier and later reads and writes from blocking;
  // O_NOCTTY keeps the device from becoming the controlling terminal.
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENXIO || err == ENODEV) {
      std::snprintf(error, error_size, "No such serial device: %s", path);
    } else if (err == EBUSY) {
      std::snprintf(error, error_size, "Serial device %s is in use", path);
    } else {
      std::snprintf(error, error_size, "Cannot open serial device %s: %s", path, std::strerror(err));
    }
    return nullptr;
  }
  if (!isatty(fd)) {
    close(fd);
    std::snprintf(error, error_size, "Not a serial device: %s", path);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    std::snprintf(error, error_size, "Serial device %s is in use", path);
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    // Kept before close(), which may overwrite errno.
    int err = errno;
    close(fd);
    std::snprintf(error, error_size, "Cannot set up serial device %s: %s", path, std::strerror(err));
    return nullptr;
  }
  // flock only stops programs that also ask for the lock; TIOCEXCL makes further ordinary opens
  // fail with EBUSY.
  ioctl(fd, TIOCEXCL);
  termios raw = saved;
  cfmakeraw(&raw);
  // cfmakeraw leaves stop bits, CRTSCTS, IXOFF and IXANY as it found them, so they are cleared
  // here and below.
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  raw.c_cflag |= CS8 | CREAD | CLOCAL;  // carrier is read as a status line, never as a gate
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  int bits = 0;
  const bool status_lines = ioctl(fd, TIOCMGET, &bits) == 0;
  return std::unique_ptr<TtyLine>(new TtyLine(fd, saved, status_lines));
}

TtyLine::TtyLine(int fd, const termios& saved, bool status_lines)
    : fd_(fd), status_lines_(status_lines), saved_(saved) {}

// service(0) brings out_ into outbox_ for one last write, which must come before the old settings
// return.
TtyLine::~TtyLine() {
  service(0);
  write_out();
  tcsetattr(fd_, TCSANOW, &saved_);
  ioctl(fd_, TIOCNXCL);
  close(fd_);
}

// All or nothing: once the line is ready the whole block is queued, without comparing n with the
// room left.
std::size_t TtyLine::transmit(const uint8_t* data, std::size_t n) {
  if (!transmit_ready()) return 0;
  out_.append(data, n);
  return n;
}

void TtyLine::set_speed(int32_t bps) {
  if (bps > 0) tty_set_any_speed(fd_, bps);
}

void TtyLine::set_control(bool dtr, bool rts) {
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return;  // a device without modem lines
  // The other modem bits are written back as read, and both lines change in one call.
  bits = dtr ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
  bits = rts ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
  ioctl(fd_, TIOCMSET, &bits);
}

uint8_t TtyLine::modem_status() {
  // Without readable status lines, carrier is reported as permanently present.
  if (!status_lines_) return msr_dcd | msr_dsr | msr_cts;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return 0;  // the device went away: no carrier
  uint8_t st = 0;
  if (bits & TIOCM_CTS) st |= msr_cts;
  if (bits & TIOCM_DSR) st |= msr_dsr;
  if (bits & TIOCM_RI) st |= msr_ri;
  if (bits & TIOCM_CD) st |= msr_dcd;
  return st;
}

void TtyLine::poll_fds(std::vector<pollfd>& fds) {
  short events = 0;
  if (!broken_) {  // a device that went away would report itself ready forever
    if (inbox_.size() + in_.size() < max_in) events |= POLLIN;
    if (!outbox_.empty()) events |= POLLOUT;
  }
  // poll skips a descriptor of -1, whereas with events 0 it would still report a hang-up; the
  // entry itself stays, so os_io() finds its result at ready[0].
  fds.push_back({events != 0 ? fd_ : -1, events, 0});
}

bool TtyLine::os_io(const pollfd* ready, std::size_t count) {
  if (ready != nullptr && count >= 1 && (ready[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    // Stays set across calls until a read finds nothing: 10000 waiting bytes need at least three
    // reads of up to 4096, with no new poll result between them.
    read_ready_ = true;
  }
  bool moved = write_out();
  if (!broken_ && read_ready_ && inbox_.size() < max_in) {
    uint8_t buffer[4096];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      inbox_.append(buffer, static_cast<std::size_t>(n));
      moved = true;
    } else if (n == 0 || errno == EAGAIN || errno == EINTR) {
      read_ready_ = false;  // nothing waiting (a raw tty may say so with 0)
    } else {
      broken_ = true;
    }
  }
  return moved;
}

void TtyLine::service(int64_t) {
  in_.append(inbox_.front(), inbox_.size());
  inbox_.clear();
  outbox_.append(out_.front(), out_.size());
  out_.clear();
  outbox_size_.store(outbox_.size());
}

bool TtyLine::write_out() {
  bool moved = false;
  while (!outbox_.empty()) {
    ssize_t n = write(fd_, outbox_.front(), outbox_.size());
    if (n <= 0) break;  // the device takes no more now; poll says when it does
    // After a partial write only the accepted bytes go: if 60 of 100 are taken and the next write
    // is refused, 40 stay in order for later.
    outbox_.drop(static_cast<std::size_t>(n));
    moved = true;
  }
  outbox_size_.store(outbox_.size());
  return moved;
}

}  // namespace platform
