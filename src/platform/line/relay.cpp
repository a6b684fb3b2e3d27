#include "platform/line/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/service/service_manager.h"

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t chunk = 4096;       // bytes moved per step in each direction
constexpr int busy_poll_ms = 5;           // the line is looked at this often just after traffic
constexpr int idle_poll_ms = 40;          // and this often when nothing has moved for a while

std::atomic<RelayLine*> registered_line{nullptr};

struct ChildIo {
  int parent_fd = -1;  // the host's end (pty master, or its socket)
  int child_fd = -1;   // the program's end (pty slave, or the other socket)
};

bool open_child_io(ChildEnd end, ChildIo& io) {
  int fds[2];
  if (end == ChildEnd::pty) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    if (openpty(&fds[0], &fds[1], nullptr, nullptr, &size) != 0) return false;
  } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return false;
  }
  io.parent_fd = fds[0];
  io.child_fd = fds[1];
  fcntl(io.parent_fd, F_SETFD, FD_CLOEXEC);
  fcntl(io.parent_fd, F_SETFL, fcntl(io.parent_fd, F_GETFL) | O_NONBLOCK);
  return true;
}

// The environment of the program: the host's, with a terminal type a plain terminal understands
// when the program runs on a pseudo-terminal.
std::vector<std::string> child_environment(ChildEnd end) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (end == ChildEnd::pty && std::strncmp(*e, "TERM=", 5) == 0) continue;
    env.emplace_back(*e);
  }
  if (end == ChildEnd::pty) env.emplace_back("TERM=dumb");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// In the child after fork: only async-signal-safe calls until exec.
[[noreturn]] void become_program(ChildEnd end, int child_fd, const char* cwd, char* const* argv, char* const* envp) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_DFL);
  setsid();
  if (end == ChildEnd::pty) ioctl(child_fd, TIOCSCTTY, 0);
  dup2(child_fd, 0);
  dup2(child_fd, 1);
  if (end == ChildEnd::pty) {
    dup2(child_fd, 2);
  } else {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
  }
  // Nothing of the host (its line, its files, its sockets) stays open in the program.
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  }
  if (chdir(cwd) != 0) _exit(127);
  execve(argv[0], argv, envp);
  _exit(127);
}

// Waits up to ms for the program to end; true when it was reaped.
bool reap_within(pid_t pid, int ms, int& status) {
  for (int waited = 0;; waited += 20) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (waited >= ms) return false;
    poll(nullptr, 0, 20);
  }
}

int exit_status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Relay {
 public:
  Relay(RelayLine& line, int fd) : line_(line), fd_(fd) {}

  // One round of moving bytes; true when anything moved.
  bool step() {
    bool moved = false;
    if (to_child_.size() < chunk) {
      uint8_t buf[chunk];
      const std::size_t n = line_.receive(buf, chunk - to_child_.size());
      to_child_.insert(to_child_.end(), buf, buf + n);
      moved |= n > 0;
    }
    if (!to_child_.empty() && !child_closed_) {
      const ssize_t n = write(fd_, to_child_.data(), to_child_.size());
      if (n > 0) {
        to_child_.erase(to_child_.begin(), to_child_.begin() + n);
        moved = true;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        to_child_.clear();  // the program no longer reads
      }
    }
    if (to_line_.size() < chunk && !child_closed_) {
      uint8_t buf[chunk];
      const ssize_t n = read(fd_, buf, chunk - to_line_.size());
      if (n > 0) {
        to_line_.insert(to_line_.end(), buf, buf + n);
        moved = true;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        child_closed_ = true;  // every copy of the program's end is closed (EIO on a pty)
      } else {
        drained_ = true;
      }
    }
    if (!to_line_.empty()) {
      const std::size_t n = line_.transmit(to_line_.data(), to_line_.size());
      to_line_.erase(to_line_.begin(), to_line_.begin() + static_cast<std::ptrdiff_t>(n));
      moved |= n > 0;
    }
    return moved;
  }

  // Blocks until the program's end or the line may have something, at most timeout_ms.
  void wait(int timeout_ms) {
    pollfd fds[2];
    nfds_t count = 0;
    short events = 0;
    if (!child_closed_ && to_line_.size() < chunk) events |= POLLIN;
    if (!child_closed_ && !to_child_.empty()) events |= POLLOUT;
    if (events != 0) fds[count++] = pollfd{fd_, events, 0};
    if (line_.wake_fd() >= 0) fds[count++] = pollfd{line_.wake_fd(), POLLIN, 0};
    // A program on the line may run for an hour: the watchdog is fed from this wait as from the
    // clock's (its rounds are far shorter than any keep-alive interval).
    service_watchdog(real_clock().monotonic_ms());
    poll(fds, count, timeout_ms);
    if (line_.wake_fd() >= 0 && count > 0 && (fds[count - 1].revents & POLLIN) != 0) {
      uint64_t drain;
      ssize_t ignored = read(line_.wake_fd(), &drain, sizeof drain);
      (void)ignored;
    }
  }

  bool child_closed() const { return child_closed_; }
  // Nothing left to read just now, and nothing waiting for the line.
  bool quiet() { return (child_closed_ || drained_) && to_line_.empty(); }
  void clear_drained() { drained_ = false; }
  bool line_pending() const { return !to_line_.empty(); }

 private:
  RelayLine& line_;
  int fd_;
  std::vector<uint8_t> to_child_;
  std::vector<uint8_t> to_line_;
  bool child_closed_ = false;
  bool drained_ = false;
};

}  // namespace

void set_line_relay(RelayLine* line) { registered_line.store(line); }
RelayLine* line_relay() { return registered_line.load(); }

RelayResult run_relayed(const std::vector<std::string>& argv_in, const std::string& cwd, ChildEnd end,
                        RelayLine& line, int64_t idle_limit_ms) {
  if (argv_in.empty()) return RelayResult{};
  std::vector<std::string> argv_texts = argv_in;
  std::vector<std::string> env_texts = child_environment(end);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);
  const auto start = [&](int child_fd, ChildEnd kind) -> pid_t {
    const pid_t pid = fork();
    if (pid == 0) become_program(kind, child_fd, cwd.c_str(), argv.data(), envp.data());
    return pid;
  };
  return run_relayed(start, end, line, idle_limit_ms);
}

RelayResult run_relayed(const ChildStarter& start, ChildEnd end, RelayLine& line, int64_t idle_limit_ms) {
  RelayResult result;
  ChildIo io;
  if (!open_child_io(end, io)) return result;
  const pid_t pid = start(io.child_fd, end);
  close(io.child_fd);
  if (pid <= 0) {
    close(io.parent_fd);
    return result;
  }
  result.started = true;

  Relay relay(line, io.parent_fd);
  int status = 0;
  bool reaped = false;
  int quiet_rounds = 0;
  int64_t last_moved = steady_ms();
  for (;;) {
    // Looked at before reading: whatever the program wrote before it ended is read in this round.
    if (!reaped) {
      const pid_t r = waitpid(pid, &status, WNOHANG);
      reaped = r == pid || (r < 0 && errno == ECHILD);
    }
    relay.clear_drained();
    const bool moved = relay.step();
    quiet_rounds = moved ? 0 : quiet_rounds + 1;
    if (moved) last_moved = steady_ms();
    if (!line.connected() || stop_signalled()) {
      result.caller_gone = !line.connected();
      break;
    }
    if (!reaped && idle_limit_ms > 0 && steady_ms() - last_moved >= idle_limit_ms) {
      result.idle = true;
      break;
    }
    // The program has ended and its last bytes have reached the line (a descendant that keeps the
    // terminal open does not hold the relay).
    if (reaped && relay.quiet()) break;
    if (relay.child_closed() && !relay.line_pending() && reaped) break;
    relay.wait(quiet_rounds < 20 ? busy_poll_ms : idle_poll_ms);
  }
  // Whatever is left of the program (and of its session, when it has one) is hung up and reaped:
  // SIGHUP for a shell (an interactive one ignores SIGTERM), SIGTERM for everything else.
  for (int sig : {SIGHUP, SIGTERM}) {
    kill(-pid, sig);
    if (!reaped) kill(pid, sig);
  }
  close(io.parent_fd);
  if (!reaped && !reap_within(pid, relay_hangup_grace_ms, status)) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  result.exit_status = exit_status_of(status);
  return result;
}

}  // namespace platform
