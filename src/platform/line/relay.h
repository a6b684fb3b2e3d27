// Running an external program on the caller's line while the serial driver has stepped aside.
//
// The program cannot share the line with the driver, so the host moves the bytes itself: what the
// caller sends goes to the program, what the program writes goes to the caller, until the program
// ends and its last bytes have reached the line, or the caller is gone. The program's side is one of
// two kinds:
// - pty: a pseudo-terminal is its standard input, output, error and controlling terminal, so that a
//   shell it starts is interactive for the caller (the terminal echoes, and turns the caller's CR
//   into a line end and the program's line ends into CR LF);
// - socket_pair: a plain byte stream on standard input and output (standard error is discarded), for
//   transfer programs, which need exact bytes and no terminal.
// Arguments are handed over as they are, never parsed by a shell.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class ChildEnd { pty, socket_pair };

// The line's side of a relay. Every call returns at once.
class RelayLine {
 public:
  virtual ~RelayLine() = default;
  // Takes up to max bytes the caller sent; returns how many.
  virtual std::size_t receive(uint8_t* out, std::size_t max) = 0;
  // Hands bytes towards the caller; returns how many the line took (fewer when it is full).
  virtual std::size_t transmit(const uint8_t* data, std::size_t n) = 0;
  // False once the caller is gone (carrier lost, connection closed).
  virtual bool connected() = 0;
  // A descriptor that becomes readable when the line may have something to receive or room to
  // transmit, or -1 when the line has none (it is then looked at every few milliseconds).
  virtual int wake_fd() { return -1; }
};

struct RelayResult {
  bool started = false;   // false when the program could not be run at all
  int exit_status = -1;   // the program's exit status; -1 when it ended by a signal
  bool caller_gone = false;
  bool idle = false;      // ended because no byte moved either way for the idle limit
};

// A program that moves no byte either way (nothing from the caller, nothing to him) for this long
// is ended: far above any pause of a working transfer (lrzsz gives up after about a minute of
// silence, XMODEM after ten ten-second retries) or of a caller reading his shell's output.
constexpr int64_t relay_idle_limit_ms = 5 * 60 * 1000;
// From the hang-up signals (SIGHUP and SIGTERM to the program's process group) to SIGKILL.
constexpr int relay_hangup_grace_ms = 2000;

// Starts the program with child_fd as its standard input and output (and, for a pty, its standard
// error and controlling terminal); returns its process id, or -1 when it cannot be started. The
// relay closes its copy of child_fd afterwards.
using ChildStarter = std::function<pid_t(int child_fd, ChildEnd end)>;

// Starts the program and relays between it and the line until it ends. When the caller goes, the
// host is asked to stop, or nothing moves for idle_limit_ms, the program and its process group are
// ended (SIGHUP and SIGTERM, then SIGKILL after relay_hangup_grace_ms) and reaped.
RelayResult run_relayed(const ChildStarter& start, ChildEnd end, RelayLine& line,
                        int64_t idle_limit_ms = relay_idle_limit_ms);

// The same for argv (argv[0] is the program's path) run in cwd, in a session of its own, with the
// host's environment and no other descriptor of the host (standard error discarded for a socket pair).
RelayResult run_relayed(const std::vector<std::string>& argv, const std::string& cwd, ChildEnd end, RelayLine& line,
                        int64_t idle_limit_ms = relay_idle_limit_ms);

// A line that stands in for the caller's line under the UART (tests); null: the UART's own line.
void set_line_relay(RelayLine* line);
RelayLine* line_relay();

}  // namespace platform
