#include "host/host.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "chat/operator_chat.h"
#include "config/config_reader.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "console/text_windows.h"
#include "host/call.h"
#include "host/event.h"
#include "host/journal.h"
#include "host/modem_setup.h"
#include "host/unset_passwords.h"
#include "host/waiting_screen.h"
#include "log/activity_log.h"
#include "mail/mail_files.h"
#include "modem/modem_commands.h"
#include "modem/session_io.h"
#include "modem/timers.h"
#include "platform/clock/stop_signal.h"
#include "platform/dos/dir_lock.h"
#include "platform/dos/dos.h"
#include "platform/service/service_manager.h"
#include "platform/uart/attach.h"
#include "platform/video/conio.h"
#include "platform/video/keyboard.h"
#include "platform/video/terminal.h"
#include "serial/serial_port.h"

namespace {

constexpr int key_esc = 27;
constexpr int key_enter = 13;
constexpr int key_f1 = 59;
constexpr const char* waiting_status = "Waiting for calls";

struct PortAddress {
  uint16_t base;
  uint16_t default_vector;
};
constexpr PortAddress port_table[] = {{0x3F8, 0x0C}, {0x2F8, 0x0B}, {0x3E8, 0x0C}, {0x2E8, 0x0B}};

char host_start_dir[PATH_MAX];  // the process's directory at start, restored at the stop
bool port_opened = false;
int passed_socket = -1;  // a listening socket from the service manager, for the virtual modem

void centred(int row, const char* text) { write_centred(row, 1, 80, session.text_colour, text); }

void clear_screen() {
  platform::con_window(1, 1, 80, 25);
  platform::con_clrscr();
}

// The start-up directory: drive C: is the directory the host was started in unless a DRIVE: line
// maps it elsewhere; boot_dir is that directory as a DOS path.
bool find_boot_dir() {
  char dos_path[128];
  if (!platform::dos_path_of_host_dir(host_start_dir, dos_path, sizeof dos_path)) {
    note_fatal("Start-up directory is not on a mapped drive\n");
    return false;
  }
  if (std::strlen(dos_path) > 62) {
    if (session.fatal_error == 0) note_fatal("Boot-Up path too long\n");
    return false;
  }
  copy_text(session.boot_dir, dos_path);
  session.boot_drive = static_cast<int16_t>(upper_char(dos_path[0]) - 'A');
  platform::dos_setdisk(session.boot_drive);
  platform::dos_chdir(session.boot_dir);
  return true;
}

// An account whose mailbox name cannot be a file name in the start-up directory gets no personal
// mail; the operator is told which account it is.
void report_unusable_mailboxes() {
  for (int i = 0; i < settings.user_count; ++i) {
    const UserAccount& u = settings.users[static_cast<std::size_t>(i)];
    if (!mailbox_name_usable(u.mailbox_name)) {
      platform::ConPriority warning(platform::LinePriority::warning);
      platform::con_printf("User account #%d (%s %s): the mailbox name %s cannot be a file name; "
                           "this account gets no personal mail\n", i + 1, u.first_name, u.last_name, u.mailbox_name);
    }
  }
}

// The line that DEVICE: (or the COM port) names; tty holds the path of a COM port's device.
platform::LineTarget line_target(char* tty, std::size_t tty_size) {
  platform::LineTarget target{platform::LineKind::tty, settings.device_path, settings.device_host,
                              settings.device_port, passed_socket};
  switch (settings.device_kind) {
    case DeviceKind::com_default:
      std::snprintf(tty, tty_size, "/dev/ttyS%d", settings.com_port - 1);
      target.path = tty;
      break;
    case DeviceKind::tty: break;
    case DeviceKind::telnet: target.kind = platform::LineKind::telnet; break;
    case DeviceKind::tcp: target.kind = platform::LineKind::tcp; break;
  }
  return target;
}

// What start-up can know of its line before opening it: the socket the service manager passed,
// the device or address.
bool check_line() {
  char why[error_text_size] = {};
  passed_socket = platform::service_listen_socket(why, sizeof why);
  if (passed_socket == -2) {
    passed_socket = -1;
    note_fatal(why);
    return false;
  }
  char tty[32];
  if (!platform::check_line_target(line_target(tty, sizeof tty), why, sizeof why)) {
    note_fatal(why);
    return false;
  }
  return true;
}

// Connects the COM port to its line (DEVICE:) and opens it.
bool open_port() {
  const PortAddress& address = port_table[settings.com_port - 1];
  if (settings.irq_vector == 0) settings.irq_vector = static_cast<int16_t>(address.default_vector);
  char tty[32];
  const platform::LineTarget target = line_target(tty, sizeof tty);
  char why[error_text_size] = {};
  if (!platform::attach_line(address.base, target, why, sizeof why)) {
    note_fatal(why);
    return false;
  }
  platform::line_set_logon_limit(settings.lockout_failures, settings.lockout_minutes);
  session.port = serial_open(address.base, static_cast<uint16_t>(settings.irq_vector));
  if (session.port == nullptr) {
    note_fatal("Insufficient memory to create port buffers\n");
    return false;
  }
  port_opened = true;
  return true;
}

}  // namespace

void load_configuration() {
  set_default_settings(settings);
  init_tables(0);
  clear_buffer(response_size, session.response);
  session.user_index = -1;
  session.pending_reason = -1;

  if (getcwd(host_start_dir, sizeof host_start_dir) == nullptr) {
    note_fatal("Boot-Up path too long\n");
  } else {
    char why[64];
    if (!platform::dos_drive_mapped(2) && !platform::dos_map_drive('C', host_start_dir, why, sizeof why)) {
      note_fatal("Boot-Up path too long\n");
    } else {
      find_boot_dir();
    }
  }
  if (session.fatal_error == 0) {
    settings.irq_vector = 0;
    session.fatal_error = static_cast<int16_t>(read_config(1));
    // DRIVE: lines may have moved drive C: or others; express the start-up directory again.
    if (session.fatal_error == 0) find_boot_dir();
    if (session.fatal_error == 0) report_unusable_mailboxes();
    if (session.fatal_error == 0) passwords_set();
  }
}

bool validate_configuration() {
  load_configuration();
  if (session.fatal_error == 0) check_line();
  if (session.fatal_error == 0) enter_configured_dirs();
  return session.fatal_error == 0;
}

bool enter_configured_dirs() {
  if (settings.upload_dir_defined == 1 && platform::dos_chdir(settings.upload_dir) != 0) {
    note_fatal("Error accessing Default Upload directory!");
    return false;
  }
  return enter_start_dir();
}

namespace {

void start_up() {
  text_screen_init();
  session.local_logon = 0;
  session.text_colour = session.frame_colour = session.title_colour = static_cast<int16_t>(make_attribute(7, 0));
  clear_screen();
  set_cursor_shape(0);
  centred(7, title_line);
  centred(8, title_line_2);
  centred(9, title_line_3);
  centred(16, "Initializing...");

  validate_configuration();
  char tmp_path[path_size + 16];
  boot_dir_path(session_log_name, tmp_path, sizeof tmp_path);
  if (std::FILE* left_over = platform::dos_fopen(tmp_path, "r")) {
    std::fclose(left_over);
    merge_session_log();
  }
  if (settings.debug == 1) platform::con_printf("Debug ON\n");
  if (session.fatal_error != 0) return;

  if (!open_port()) return;
  // The line is set up in every mode, so that the caller's bytes reach the host; in FAX mode the
  // BAUD: speed stands for the speed the FAX software left the port at, and the modem is not
  // touched.
  serial_set_line(session.port, settings.config_baud, 'N', 8, 1);
  if (settings.fax_mode == 0 && !reset_and_init_modem()) return;
  if (!enter_configured_dirs()) return;
  if (settings.baud_locked == 1) session.baud_rate = settings.config_baud;
  if (settings.debug == 0) {
    clear_screen();
  } else {
    if (settings.baud_locked == 1) platform::con_printf("Baud rate locked at %ld\n", static_cast<long>(settings.config_baud));
    if (settings.isdn_mode == 1) platform::con_printf("ISDN mode enabled\n");
  }
  draw_waiting_screen();
  clear_buffer(128, session.response);
  platform::service_ready(waiting_status);
}

void read_keyboard() {
  if (!platform::key_waiting()) return;
  const int key = platform::read_key();
  if (key == key_esc) {
    session.stop_requested = 1;
    journal_stop_reason("ESC at the console");
  } else if (key == key_enter) {
    note_call_time();
    clear_screen();
    session.local_logon = 1;
    set_cursor_shape(1);
    session.user_index = -1;
    session.call_active = 1;
    take_line_off_hook();
  } else if (key == 0) {
    if (platform::read_key() == key_f1) {
      settings.chat_enabled = settings.chat_enabled == 1 ? 0 : 1;
      draw_chat_mode_line();
    }
  }
}

void answer_ring() {
  note_call_time();
  if (settings.ringback == 1) {
    session.call_active = static_cast<int16_t>(wait_for_ringback());
    if (session.call_active == 0) {
      purge_input(session.port);
      set_cursor_shape(0);
      clear_screen();
      draw_waiting_screen();
      if (settings.event_defined == 1) stop_at_event(1);
    }
  } else {
    send_remote_text("ATA\r", 1000);
    session.call_active = 1;
  }
  if (session.call_active == 0) return;
  clear_screen();
  for (int i = 0; i < 9; ++i) {
    read_modem_response(10000);
    if (session.response[0] != '\0') break;
  }
  handle_connect();
  session.local_logon = 0;
  // The caller's ten dots are no event: they stay out of the journal.
  const bool mirror = platform::con_set_plain_mirror(false);
  for (int i = 0; i < 10; ++i) {
    print_text(".");
    delay_ms(500);
  }
  new_lines(2, 1);
  platform::con_set_plain_mirror(mirror);
}

// The FAX answer waits up to 30 s for a byte from the caller (taken and dropped); a byte other
// than 0xFF starts the call, a time-out does not.
bool fax_caller_byte() {
  const int c = receive_char_timed(30000);
  return c != -1 && c != 0xFF;
}

// One pass of the waiting loop, paced by its one-second read of the modem.
void waiting_pass() {
  if (session.expert_mode == 1) session.expert_mode = 0;
  if (settings.event_defined == 1) stop_at_event(0);
  read_modem_response(1000);
  if (settings.fax_mode == 1 && carrier_detect(session.port) == 1 && fax_caller_byte()) {
    adopt_uart_speed();
    clear_screen();
    new_lines(2, 1);
    session.call_active = 1;
    session.local_logon = 0;
    clear_buffer(response_size, session.response);
    note_call_time();
  }
  if (settings.isdn_mode == 1 && ring_indicator(session.port) == 1 && raise_dtr_wait_carrier(session.port) == 1) {
    // No modem reports a speed: the call runs at the speed the line was set to.
    if (settings.baud_locked == 0) session.baud_rate = settings.config_baud;
    session.call_active = 1;
    session.local_logon = 0;
    note_call_time();
  }
  if (std::strstr(session.response, "RING") != nullptr) answer_ring();
  read_keyboard();
  if (session.call_active == 1) {
    platform::service_status("In a call");
    run_call();
    platform::service_status(waiting_status);
  }
  if (platform::stop_signalled()) session.stop_requested = 1;
}

void stop() {
  platform::service_stopping(session.fatal_error != 0 ? "Aborted" : "Stopping");
  close_session_log();
  if (port_opened) {
    serial_close(session.port);
    session.port = nullptr;
    platform::detach_line();
  }
  if (settings.debug == 0) clear_screen();
  if (session.fatal_error != 0) {
    platform::ConPriority error(platform::LinePriority::error);
    // The journal tells it in lines of their own (journal_stopped), without the screen's spacing.
    const bool mirror = platform::con_set_plain_mirror(!platform::con_headless());
    platform::con_puts("\n\n\nPelicove Execution Aborted!\n\n");
    platform::con_printf("%s\n\n", session.error_text);
    platform::con_set_plain_mirror(mirror);
  }
  if (platform::con_headless()) journal_stopped();
  platform::dos_setdisk(session.boot_drive);
  platform::dos_chdir(session.boot_dir);
  set_cursor_shape(1);
  if (host_start_dir[0] != '\0' && chdir(host_start_dir) != 0) {
    // Nothing more can be done about it at this point.
  }
}

// One host per directory: the start-up directory is claimed before anything in it is read or merged.
// False when another host runs there (that one is left alone: nothing here is touched).
bool claim_directory() {
  pid_t holder = 0;
  const platform::DirLock lock = platform::lock_directory(".", holder);
  if (lock == platform::DirLock::taken) return true;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) copy_text(here, sizeof here, ".");
  if (lock == platform::DirLock::held) {
    if (holder > 0) {
      std::fprintf(stderr, "pelicove: another host (process %ld) runs in %s; this one stops\n", static_cast<long>(holder), here);
    } else {
      std::fprintf(stderr, "pelicove: another host runs in %s; this one stops\n", here);
    }
    return false;
  }
  // A directory where no lock file can be made (read-only, say) is not refused for that alone.
  std::fprintf(stderr, "pelicove: cannot lock %s/%s: %s\n", here, platform::dir_lock_name, std::strerror(errno));
  return true;
}

}  // namespace

int run_host() {
  if (!claim_directory()) return 1;
  platform::service_start();
  platform::install_stop_signals();
  platform::terminal_start();
  set_chat_opener(operator_chat);  // F1 at any prompt of a call opens the chat
  // Callers who come while the host starts are journaled after its ready line.
  hold_line_notices(true);
  start_up();
  if (session.fatal_error == 0) {
    journal_ready();
    hold_line_notices(false);
    while (session.stop_requested == 0) waiting_pass();
  }
  stop();
  platform::terminal_stop();
  return session.fatal_error != 0 ? 1 : 0;
}
