#include "host/call.h"

#include "commands/prompts.h"
#include "config/config_reader.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "console/text_windows.h"
#include "host/command_loop.h"
#include "host/event.h"
#include "host/journal.h"
#include "host/logon.h"
#include "host/modem_setup.h"
#include "host/waiting_screen.h"
#include "log/activity_log.h"
#include "mail/mail.h"
#include "modem/caller_line.h"
#include "modem/modem_commands.h"
#include "modem/session_io.h"
#include "modem/timers.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/uart/attach.h"
#include "platform/video/conio.h"
#include "serial/serial_port.h"

namespace {

void after_call() {
  session.call_active = 0;
  hold_line_notices(true);
  platform::con_set_plain_mirror(true);
  // The line is the modem's again (the hang-up may have to speak to it).
  serial_end_call(session.port);
  // A stop signal during the call: the host stops after it, so the modem needs no restart.
  if (platform::stop_signalled()) session.stop_requested = 1;
  if (session.local_logon == 0) {
    read_modem_response(2000);
    if (settings.fax_mode == 0) {
      hang_up(session.port);
      serial_set_line(session.port, settings.config_baud, 'N', 8, 1);
      purge_input(session.port);
    }
    // The FAX software and the ISDN adapter are not restarted.
    if (settings.fax_mode == 0 && settings.isdn_mode == 0 && session.stop_requested == 0) restart_modem();
  } else if (session.stop_requested == 0) {
    put_line_on_hook();
  }
  if (settings.log_mode != 0 && session.pending_reason != -1) log_logoff(session.pending_reason);
  session.pending_reason = -1;
  // A block still open here (a logon line and nothing that closed it) ends as a lost call: every
  // call's block is its own.
  if (session.log_file != nullptr) log_logoff(logoff_abnormal);
  // From here a failed logon is not this caller's any more.
  if (session.local_logon == 0) platform::line_call_ends();
  hold_line_notices(false);
  if (session.reread_pending == 1) {
    init_tables(1);
    if (read_config(0) != 0) session.fatal_error = 1;
    session.expert_mode = 0;
    session.reread_pending = 0;
  }
  enter_start_dir();
  purge_input(session.port);
  if (settings.fax_mode == 1) hang_up(session.port);
  set_cursor_shape(0);
  platform::con_window(1, 1, 80, 25);
  platform::con_clrscr();
  draw_waiting_screen();
  if (session.stop_requested == 0 && settings.event_defined == 1) {
    stop_at_event(1);
  }
  clear_buffer(128, session.response);
}

}  // namespace

void run_call() {
  begin_caller_line();
  session.call_started_ms = platform::clock().monotonic_ms();
  // The caller's address stays with the call until its after-call steps, whenever he hangs up.
  if (session.local_logon == 0) platform::line_call_begins();
  // What a caller types (names, passwords, mail) stays out of the host's output: during the call it
  // carries only the call's events, unless the operator asked for the whole screen.
  if (settings.mirror_screen == 0) platform::con_set_plain_mirror(false);
  if (session.local_logon == 0) serial_begin_call(session.port);
  display_text_file(welcome_file, 0);
  new_lines(1, 0);
  session.user_index = static_cast<int16_t>(logon());
  clear_buffer(128, session.response);
  if (session.user_index >= 0) {
    if (display_text_file(bulletin_file, 0) == 0) press_enter(120000);
    announce_mail();
    command_loop();
  } else if (session.user_index == -2) {
    session.stop_requested = 1;
    journal_stop_reason("empty name at the local logon");
  }
  after_call();
}
