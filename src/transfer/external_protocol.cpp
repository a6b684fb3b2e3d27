#include "transfer/external_protocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "modem/caller_relay.h"
#include "modem/modem_commands.h"
#include "modem/session_io.h"
#include "platform/dos/command.h"
#include "platform/line/relay.h"
#include "platform/video/conio.h"
#include "serial/serial_port.h"
#include "transfer/transfer_steps.h"

namespace {

constexpr int command_line_size = 80;

// Runs the batch file with its standard input and output on a socket pair whose other end the host
// relays to the caller's line; its standard error goes nowhere, so that nothing but the protocol
// reaches the line. It ends with the call (modem/caller_relay.h). Returns false when it could not
// be started (errno tells why); a caller already gone is no error.
bool relay_batch(const char* bat_path, const std::vector<std::string>& args) {
  CallerRelay relay;
  platform::RelayLine* line = relay.line();
  if (line == nullptr) {
    errno = ENODEV;
    return false;
  }
  int start_errno = 0;
  const auto start = [&](int child_fd, platform::ChildEnd) -> pid_t {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    platform::BatchRun run;
    run.in_fd = child_fd;
    run.out_fd = child_fd;
    run.err_fd = null_fd >= 0 ? null_fd : child_fd;
    const pid_t pid = platform::dos_start_batch(bat_path, args, run);
    start_errno = errno;
    if (null_fd >= 0) ::close(null_fd);
    return pid;
  };
  serial_suspend(session.port);
  const platform::RelayResult result = relay.run(start, platform::ChildEnd::socket_pair);
  serial_resume(session.port);
  if (!result.started && !result.caller_gone) errno = start_errno != 0 ? start_errno : ENOEXEC;
  return result.started || result.caller_gone;
}

}  // namespace

int run_external_protocol(Direction direction, int entry, const char* name, int32_t size) {
  const bool download = direction == Direction::download;
  if (session.baud_rate == 0 && session.local_logon == 0) {
    refuse("\tBaud rate error! Currently set to zero!.", 2);
    return -1;
  }
  const ExternalProtocol& protocol = settings.protocols[static_cast<std::size_t>(entry)];
  const char* batch = download ? protocol.download_batch : protocol.upload_batch;

  // The batch file's DOS path, and the command line as DOS would have run it (shown to the operator).
  char bat_path[path_size + 16];
  std::snprintf(bat_path, sizeof bat_path, "%s%s%s.BAT", session.boot_dir,
                session.boot_dir[0] != '\0' && session.boot_dir[std::strlen(session.boot_dir) - 1] == '\\' ? "" : "\\",
                batch);
  char* command_line = session.msg_lines[1];
  clear_buffer(command_line_size, command_line);
  char built[sizeof bat_path + 64];
  std::snprintf(built, sizeof built, "%s %d %ld %s\r", bat_path, static_cast<int>(settings.com_port),
                static_cast<long>(session.baud_rate), name);
  copy_text(command_line, command_line_size, built);

  char ready[100];
  if (download) {
    std::snprintf(ready, sizeof ready, "\n\n\t\tReady to send %s (%ld bytes)\r\n", name, static_cast<long>(size));
  } else {
    std::snprintf(ready, sizeof ready, "\t\tReady to receive %s \r\n", name);
  }
  new_lines(2, 0);
  platform::con_puts(ready);
  if (session.local_logon == 0) send_remote_text(ready, 1000);

  char port_text[120];
  std::snprintf(port_text, sizeof port_text,
                download ? "\t\t out COM%d at %ld baud via%s\r\n\r\n" : "\t\t from COM%d at %ld baud using%s\r\n\r\n",
                static_cast<int>(settings.com_port), static_cast<long>(session.baud_rate), protocol.display_name);
  platform::con_puts(port_text);

  if (session.local_logon != 0) {
    platform::con_printf("%s\n", command_line);
    return -1;
  }

  send_remote_text(port_text, 1000);
  const char* start_text = download ? "\t\tStart your Download\r\n" : "\t\tStart your Upload\r\n";
  platform::con_puts(start_text);
  platform::con_printf("\n%s\n", command_line);
  send_remote_text(start_text, 1000);

  const std::vector<std::string> args = {std::to_string(settings.com_port), std::to_string(session.baud_rate), name};
  errno = 0;
  if (!relay_batch(bat_path, args) && !download) {
    platform::con_printf("DOS error! %s\n", std::strerror(errno));
  }
  return 0;
}
