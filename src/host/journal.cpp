/*
 * Composes the host's start and stop lines and passes them to platform::con_plain_line.
 * journal_ready joins the working directory to the answering place that describe_line works out.
 * journal_stopped looks for a failure first, then for the text in stop_reason, then for a stop
 * signal, so a reason has to be noted before it runs.
 */
#include "host/journal.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "config/settings.h"
#include "config/text.h"
#include "config/session_state.h"
#include "platform/clock/stop_signal.h"
#include "platform/service/service_manager.h"
#include "platform/video/conio.h"

namespace {

// Empty means no reason noted yet; journal_stop_reason writes only in that state, which is how the
// first reason survives later ones.
char stop_reason[80] = "";

// Where the host answers, as the operator wrote it in DEVICE: (or the COM port's device).
void describe_line(char* out, std::size_t size) {
  switch (settings.device_kind) {
    case DeviceKind::com_default:
      // COM ports count from 1 and ttyS devices from 0: com_port 2 gives "/dev/ttyS1 (COM2)".
      std::snprintf(out, size, "/dev/ttyS%d (COM%d)", settings.com_port - 1, settings.com_port);
      return;
    case DeviceKind::tty: std::snprintf(out, size, "%s", settings.device_path); return;
    case DeviceKind::telnet:
    case DeviceKind::tcp: {
      const char* kind = settings.device_kind == DeviceKind::telnet ? "telnet" : "tcp";
      char why[120];
      // A passed socket is reported ahead of the configured host and port, which are then left out
      // of the line.
      if (platform::service_listen_socket(why, sizeof why) >= 0) {
        std::snprintf(out, size, "%s, the socket passed by the service manager", kind);
        return;
      }
      const char* host = settings.device_host[0] != '\0' ? settings.device_host : "127.0.0.1";
      // An IPv6 address stands in brackets, as in DEVICE:, so that the port is told from it.
      const bool v6 = std::strchr(host, ':') != nullptr;
      // Host "::1" with port 2323 gives "telnet [::1]:2323"; a host without a colon gets no
      // brackets.
      std::snprintf(out, size, "%s %s%s%s:%u", kind, v6 ? "[" : "", host, v6 ? "]" : "",
                    static_cast<unsigned>(settings.device_port));
      return;
    }
  }
  // Reached only by a device_kind that none of the cases names, since each case returns.
  std::snprintf(out, size, "?");
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a stop signal";
  }
}

}  // namespace

void journal_ready() {
  char dir[PATH_MAX];
  // After a failed getcwd the buffer's contents are undefined, so it is filled before it is
  // printed.
  if (getcwd(dir, sizeof dir) == nullptr) copy_text(dir, sizeof dir, "?");
  char where[300];
  describe_line(where, sizeof where);
  char line[PATH_MAX + 400];
  std::snprintf(line, sizeof line, "Pelicove %s ready in %s, answering on %s", PELICOVE_VERSION, dir, where);
  platform::con_plain_line(line);
}

void journal_stop_reason(const char* reason) {
  if (stop_reason[0] == '\0') copy_text(stop_reason, sizeof stop_reason, reason);
}

void journal_stopped() {
  char line[200];
  if (session.fatal_error != 0) {
    // Stays in scope until the return below, so it spans the abort line and every line of the
    // message.
    platform::ConPriority error(platform::LinePriority::error);
    platform::con_plain_line("Pelicove Execution Aborted!");
    // The message, each of its lines a line of the journal (no blank ones).
    const char* text = session.error_text;
    while (*text != '\0') {
      // The length runs to the next line end or the terminator. It is 0 only when the text begins
      // with a line end, and nothing is printed then: "A\r\n\r\nB" gives the two lines "A" and
      // "B".
      const std::size_t length = std::strcspn(text, "\r\n");
      if (length > 0) {
        char message[error_text_size];
        std::snprintf(message, sizeof message, "%.*s", static_cast<int>(length), text);
        platform::con_plain_line(message);
      }
      text += length;
      while (*text == '\r' || *text == '\n') ++text;
    }
    return;
  }
  if (stop_reason[0] != '\0') {
    std::snprintf(line, sizeof line, "Pelicove stopped: %s", stop_reason);
  } else if (platform::stop_signal_number() != 0) {
    std::snprintf(line, sizeof line, "Pelicove stopped: %s", signal_name(platform::stop_signal_number()));
  } else if (platform::stop_signalled()) {
    // A stop that was signalled but left no signal number is told as a request.
    std::snprintf(line, sizeof line, "Pelicove stopped: a stop request");
  } else {
    std::snprintf(line, sizeof line, "Pelicove stopped");
  }
  platform::con_plain_line(line);
}
