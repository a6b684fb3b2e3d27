#include "host/modem_setup.h"

#include <cstring>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "modem/modem_commands.h"
#include "modem/timers.h"
#include "platform/clock/stop_signal.h"
#include "platform/dos/dos.h"
#include "platform/video/conio.h"

namespace {

constexpr int attempts = 3;

bool modem_said_ok() { return std::strstr(session.response, "OK") != nullptr; }

// Sends a command up to three times, each followed by a one-second pause and a read of the reply,
// until the modem answers OK. With DBUG every attempt is shown with the given format.
bool try_command(const char* command, bool slow, int32_t read_ms, const char* debug_format,
                 int tries = attempts) {
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (slow) {
      send_modem_command(command, 1000);
    } else {
      send_remote_text(command, 1000);
    }
    delay_ms(1000);
    read_modem_response(read_ms);
    if (settings.debug == 1) platform::con_printf(debug_format, attempt, session.response);
    if (modem_said_ok()) return true;
  }
  return false;
}


enum class Setup { done, reset_failed, init_failed };

// The operator's profile: the reset (when a RESET: string is set) and the initialisation.
Setup reset_and_init() {
  if (settings.reset_string[0] != '\0' &&
      !try_command(settings.reset_string, false, 5000, "Reset attempt #%d\tResponse:%s\n")) {
    return Setup::reset_failed;
  }
  if (settings.isdn_mode == 1) return Setup::done;
  if (try_command(settings.init_string, false, 5000, "Init. attempt #%d\tResponse:%s\n")) return Setup::done;
  // Some modems lose characters sent at full speed while they are busy: try again slowly.
  if (try_command(settings.init_string, true, 5000, "Init. attempt #S%d\tResponse:%s\n")) return Setup::done;
  return Setup::init_failed;
}

}  // namespace

bool reset_and_init_modem() {
  switch (reset_and_init()) {
    case Setup::done: return true;
    case Setup::reset_failed: note_fatal("Error in modem reset command string\n"); return false;
    case Setup::init_failed: note_fatal("Error in modem init command string\n"); return false;
  }
  return false;
}

bool restart_modem() {
  try_command("AT\r", false, 1000, "Restart attempt #%d\tResponse:%s\n");
  // Whether or not it answered: a caller's data may have reached the modem after the line dropped
  // and changed its settings (echo, result codes, S-registers), or silenced it. The reset and the
  // initialisation of start-up bring back the operator's profile for the next call.
  if (reset_and_init() == Setup::done) return true;
  // A stop signal cut the restart short: the host stops, which is no failure of the modem.
  if (platform::stop_signalled()) {
    session.stop_requested = 1;
    return true;
  }
  note_fatal("Modem would not restart\n");
  session.stop_requested = 1;
  return false;
}

void take_line_off_hook() {
  if (settings.fax_mode == 1 || settings.isdn_mode == 1 || session.port == nullptr) return;
  try_command("ATH1\r", false, 1000, "Off-hook attempt #%d\tResponse:%s\n", 1);
}

void put_line_on_hook() {
  if (settings.fax_mode == 1 || settings.isdn_mode == 1 || session.port == nullptr) return;
  try_command("ATH0\r", false, 1000, "On-hook attempt #%d\tResponse:%s\n", 1);
}

bool enter_start_dir() {
  copy_text(session.current_dir, settings.start_dir);
  const int drive = upper_char(session.current_dir[0]) - 'A';
  if (drive < 0 || drive > 25 || platform::dos_setdisk(drive) != 0 || platform::dos_chdir(session.current_dir) != 0) {
    note_fatal("Error accessing Start-up directory!");
    session.stop_requested = 1;
    return false;
  }
  session.start_drive = session.current_drive = static_cast<int16_t>(drive);
  return true;
}
