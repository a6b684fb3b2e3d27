/*
 * Gives a remote caller the operator's batch file on the line, and a local session the console
 * shell. remote_shell() tests the caller's level, the baud rate and the presence of the batch file
 * before it calls serial_suspend, so a refusal leaves the port with the driver. The two ways out
 * go through remote_shell_hooks, whose defaults are relay_batch and local_dos_shell.
 */
#include "commands/remote_shell.h"

#include <cstdio>

#include "commands/command_io.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "console/local_input.h"
#include "modem/caller_relay.h"
#include "platform/dos/command.h"
#include "platform/dos/dos.h"
#include "platform/line/relay.h"
#include "platform/video/conio.h"
#include "serial/serial_port.h"

namespace {

constexpr const char* batch_name = "QXREMOTE.BAT";
constexpr std::size_t command_line_size = 85;

int caller_level() {
  // An index outside the user table counts as level 0, so the table is not read out of bounds.
  if (session.user_index < 0 || session.user_index >= max_users) return 0;
  return settings.users[static_cast<std::size_t>(session.user_index)].security_level;
}

void refuse(int bell, const char* text) {
  command_io.lines(bell == 1 ? 1 : 2, bell);
  command_io.print(text);
  command_io.lines(2, 0);
  if (session.expert_mode == 0) command_io.press_enter(60000);
}

// The batch file runs on a pseudo-terminal whose other side the host relays to the caller's line;
// the DOS command processor gives the script its arguments as separate words.
void relay_batch(const std::vector<std::string>& args) {
  CallerRelay relay(true);
  platform::RelayLine* line = relay.line();
  if (line == nullptr) {
    platform::con_puts("QXREMOTE.BAT cannot reach the caller: the line has no relay.\n");
    return;
  }
  const auto start = [&args](int child_fd, platform::ChildEnd) -> pid_t {
    platform::BatchRun run;
    run.in_fd = child_fd;
    run.out_fd = child_fd;
    run.err_fd = child_fd;
    run.controlling_tty = true;
    return platform::dos_start_batch(batch_name, args, run);
  };
  relay.run(start, platform::ChildEnd::pty);
}

}  // namespace

RemoteShellHooks remote_shell_hooks{relay_batch, local_dos_shell};

void remote_shell() {
  if (caller_level() < settings.shell_level) {
    refuse(0, "\tInsufficient security to execute a DOS Shell.");
    return;
  }
  if (session.local_logon != 0) {
    remote_shell_hooks.local_shell();
    return;
  }
  if (session.port != nullptr) wait_transmit_empty(session.port);
  if (session.baud_rate == 0) {
    refuse(1, "\tBaud rate error! Currently set to zero!.");
    return;
  }
  // The file is opened only to prove that it exists, and is closed again before the batch run.
  std::FILE* batch = platform::dos_fopen(batch_name, "r");
  if (batch == nullptr) {
    refuse(0, "\tCould not find QXREMOTE.BAT");
    return;
  }
  std::fclose(batch);

  // From here to serial_resume there must be no early return, or the port would stay suspended.
  serial_suspend(session.port);
  char command_line[command_line_size];
  // This text is only shown on the console: port 2 at 9600 gives "QXREMOTE.BAT 2 9600". The run
  // gets the same two numbers as separate words.
  std::snprintf(command_line, sizeof command_line, "%s %d %ld", batch_name, static_cast<int>(settings.com_port),
                static_cast<long>(session.baud_rate));
  platform::con_puts(command_line);
  platform::con_puts("\n");
  remote_shell_hooks.run_batch({std::to_string(settings.com_port), std::to_string(session.baud_rate)});
  platform::dos_command("CTTY CON", platform::BatchRun{});
  serial_resume(session.port);
}
