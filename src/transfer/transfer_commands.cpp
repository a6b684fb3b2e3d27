#include "transfer/transfer_commands.h"

#include <cstdio>
#include <cstring>

#include "commands/file_names.h"
#include "commands/path_access.h"
#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "console/text_windows.h"
#include "modem/caller_line.h"
#include "modem/session_io.h"
#include "modem/timers.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "serial/serial_port.h"
#include "transfer/external_protocol.h"
#include "transfer/protocol_menu.h"
#include "transfer/status_window.h"
#include "transfer/transfer_steps.h"
#include "transfer/upload_file.h"
#include "transfer/xmodem.h"
#include "transfer/xmodem_context.h"
#include "transfer/xmodem_port.h"

namespace {

constexpr int title_centred = 2;

// The caller's carrier went while the transfer ran (where the configuration watches it). The modem
// is then back in command mode and echoes what is sent to it: without this the engine would go on
// sending to nobody and could take bytes of its own echo for the caller's answers, and report a
// transfer to a caller who is gone as complete.
bool carrier_lost = false;

bool caller_gone() {
  bool watched = settings.use_carrier_detect == 1 && session.local_logon == 0;
  if (watched && carrier_detect(session.port) == 0) carrier_lost = true;
  // The driver's own verdict: the output stalled, or a prompt heard the modem's NO CARRIER.
  if (serial_call_lost(session.port)) carrier_lost = true;
  return carrier_lost;
}

// The engine's bytes reach the line a batch at a time (a block, or an answer to one). The carrier
// is looked at after every batch and whenever nothing is waiting on the line to be received: a few
// times a block, not for every byte.
int transmit(uint8_t c) {
  if (carrier_lost) return 1;  // the engine ends with "Modem is not online"
  if (xmodem_port_put(c) && caller_gone()) return 1;
  return 0;
}

// Inline in each of the engine's receive callbacks below: it is on the way of every byte.
[[gnu::always_inline]] inline int receive(int32_t ms, int* status) {
  if (status != nullptr) *status = 0;
  if (xmodem_port_flush() && caller_gone()) return -1;
  int c = serial_get(session.port);
  if (c >= 0) return c;
  if (caller_gone()) return -1;
  return xmodem_receive_char(ms, status);
}

// A receiving program answers with single control bytes, never with text: a "NO CARRIER" line
// among its answers is the modem's, and the caller is gone (the line may not report its carrier).
int receive_answer(int32_t ms, int* status) {
  const int c = receive(ms, status);
  if (c >= 0 && caller_line_hears(static_cast<uint8_t>(c))) {
    carrier_lost = true;
    return -1;
  }
  return c;
}

// A sending program's bytes between its blocks are single control bytes (a block's header, EOT,
// CAN): a "NO CARRIER" line there is the modem's, and the caller is gone. The bytes of a block,
// which may hold any text, are not looked at: a block begins with its header right after an answer
// of this side, and lasts until the next answer.
bool between_blocks = true;

int transmit_request(uint8_t c) {
  between_blocks = true;
  return transmit(c);
}

int receive_block(int32_t ms, int* status) {
  const int c = receive(ms, status);
  if (c < 0 || !between_blocks) return c;
  if (c == xmodem_line::soh || c == xmodem_line::stx) {
    between_blocks = false;
  } else if (caller_line_hears(static_cast<uint8_t>(c))) {
    carrier_lost = true;
    return -1;
  }
  return c;
}

// A name that passes the file-name test (the protected names are looked for only among those).
bool plain_name(const char* name) {
  const std::size_t length = std::strlen(name);
  return length > 0 && length < file_name_size && std::strpbrk(name, ":\\/") == nullptr;
}

bool protected_for_caller(const char* name) {
  return caller_security_level() < settings.sysop_level && plain_name(name) && is_protected_name(name);
}

// Tells the caller a protected name is not for him, and logs the attempt (log_format takes the
// name).
void refuse_protected(const char* text, const char* log_format, const char* name) {
  new_lines(1, 1);
  print_text(text);
  new_lines(1, 0);
  char line[64];
  std::snprintf(line, sizeof line, log_format, name);
  log_transfer(line);
  if (session.expert_mode == 0) press_enter(60000);
}

void tell_not_found() {
  new_lines(2, 0);
  print_text("\t\tFile not found!");
  new_lines(2, 0);
  if (session.expert_mode == 0) press_enter(60000);
}

// The upload directory, for callers below its level: entered on construction, left on every way
// out of the command.
class UploadDirectory {
 public:
  // Returns 0 when the upload goes on (in the upload directory or where the caller is), else the
  // refusal has been shown.
  int enter() {
    if (caller_security_level() >= settings.upload_dir_level) return 0;
    const int drive = upper_char(settings.upload_dir[0]) - 'A';
    switched_ = true;
    platform::dos_setdisk(drive);
    if (platform::dos_getdisk() != drive) {
      refuse("\tError accessing upload drive!");
      return -1;
    }
    if (platform::dos_chdir(settings.upload_dir) != 0) {
      refuse("\tError accessing upload directory!");
      return -1;
    }
    return 0;
  }
  bool switched() const { return switched_; }
  ~UploadDirectory() {
    if (!switched_) return;
    platform::dos_setdisk(session.current_drive);
    platform::dos_chdir(session.current_dir);
  }

 private:
  bool switched_ = false;
};

// The caller's protocol program stops reading the line once it has its last answer, and takes
// whatever came with that answer in the same read: text sent at once would be lost with it. So the
// closing text waits until the line has been quiet for a second (what still comes is the tail of
// the protocol, and is dropped), for at most ten seconds.
constexpr int32_t quiet_ms = 1000;
constexpr int64_t quiet_limit_ms = 10000;

void let_the_program_go() {
  xmodem_drain_port();
  const int64_t limit = platform::clock().monotonic_ms() + quiet_limit_ms;
  int c;
  while (!caller_gone() && (c = receive_char_timed(quiet_ms)) != -1) {
    // A caller who hangs up now leaves the modem's NO CARRIER line behind his program's last bytes.
    if (caller_line_hears(static_cast<uint8_t>(c))) break;
    if (platform::clock().monotonic_ms() >= limit) break;
  }
}

// Runs one XMODEM transfer with the status window. An upload counts as done only when the file is
// also committed to disk.
XferResult run_xmodem(bool download, int choice, std::FILE* file, const char* text, int32_t size) {
  if (download) {
    open_download_window(text);
  } else {
    open_upload_window(text);
  }
  const char* title = nullptr;
  if (choice == choice_xmodem) {
    title = download ? " XModem / XModem CRC Download " : " XModem / XModem CRC Upload ";
  } else {
    title = download ? " 1K-XModem Download " : " 1K-XModem Upload ";
  }
  window_title(title_centred, title, session.title_colour, 0);
  start_progress_bar(download ? size : -1);
  XferResult result = xfer_ok;
  carrier_lost = false;
  if (download) {
    int16_t block_size = choice == choice_xmodem_1k ? 1024 : 128;
    result = xmodem_send(block_size, file, transmit, receive_answer, show_progress, never_abort,
                         xmodem_drain_port);
  } else {
    between_blocks = true;
    result = xmodem_receive(file, transmit_request, receive_block, show_progress, never_abort);
    if (result == xfer_ok && platform::dos_commit(file) != 0) {
      result = xfer_write_error;
      show_progress(-1, -1, xfer_messages[result]);
    }
  }
  // What the engine sent last (a cancel) goes out now, unless nobody is there to take it.
  if (carrier_lost || caller_gone()) {
    xmodem_port_discard();
  } else {
    let_the_program_go();
  }
  close_window();
  return result;
}

}  // namespace

void download_command() {
  if (caller_security_level() < settings.download_level) {
    refuse("\tSorry! Insufficient security to download a file.");
    return;
  }
  char name[file_name_size] = {};
  if (get_file_name("\t\tEnter Filename to Download : ", name) != 0) return;

  std::FILE* file = platform::dos_fopen(name, "rb");
  if (file == nullptr) {
    tell_not_found();
    return;
  }
  if (protected_for_caller(name)) {
    refuse_protected("\tSorry! Insufficient security to download this file.", "\tDownload of %s attempted.",
                     name);
    std::fclose(file);
    return;
  }
  // A link to a file in a directory above the caller's level is a file he cannot find.
  if (judge_file(settings, name, caller_security_level()) != PathVerdict::open) {
    std::fclose(file);
    tell_not_found();
    return;
  }
  const long long file_size = platform::dos_file_size(file);
  const int32_t size = file_size < 0 ? 0 : file_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(file_size);

  show_protocol_menu();
  const int answer = ask_one_char();
  if (answer < 0) {
    std::fclose(file);
    purge_input(session.port);
    return;
  }
  upcase_name(name);
  const int choice = protocol_choice(answer);
  if (choice < 1 || choice > last_protocol_choice()) {
    std::fclose(file);
    purge_input(session.port);
    return;
  }

  if (choice == choice_xmodem || choice == choice_xmodem_1k) {
    const int32_t block = choice == choice_xmodem ? 128 : 1024;
    const int32_t blocks = size / block + (size % block != 0 ? 1 : 0);
    char text[128];
    std::snprintf(text, sizeof text,
                  choice == choice_xmodem ? "\n\n\tReady to send %s : %ld bytes; %ld XModem blocks\n"
                                          : "\n\n\tReady to send %s : %ld bytes; %ld 1K-XModem blocks\n",
                  name, static_cast<long>(size), static_cast<long>(blocks));
    if (session.local_logon != 0) {
      std::fclose(file);
      return;
    }
    const bool ok = run_xmodem(true, choice, file, text, size) == xfer_ok;
    std::fclose(file);
    new_lines(1, 1);
    print_text(ok ? "\tDownload Complete." : "\tDownload -- FAILED!! --");
    char line[64];
    std::snprintf(line, sizeof line, "\tDownload of %s%s", name, ok ? " successful\n" : " failed\n");
    log_transfer(line);
    closing_steps();
    return;
  }

  std::fclose(file);
  const int entry = choice - choice_first_external;
  if (run_external_protocol(Direction::download, entry, name, size) != 0) return;
  char line[96];
  std::snprintf(line, sizeof line, "\tDownload of %s using%s\n", name,
                settings.protocols[static_cast<std::size_t>(entry)].display_name);
  log_transfer(line);
  delay_ms(1000);
  closing_steps();
}

void upload_command() {
  if (caller_security_level() < settings.upload_level) {
    refuse("\tSorry! Insufficient security to upload a file.");
    return;
  }
  UploadDirectory directory;
  if (directory.enter() != 0) return;

  char name[file_name_size] = {};
  clear_buffer(msg_line_size, session.msg_lines[0]);
  const int got = get_file_name("\t\tEnter Filename to Upload : ", name);
  bool go_on = true;
  bool overwrite = false;
  bool backup = true;

  if (protected_for_caller(name)) {
    refuse_protected("\tSorry! Insufficient security to upload this file.", "\tUpload of %s attempted.", name);
    return;
  }
  if (got != 0 || check_new_file_name(name) != 0) return;

  if (platform::dos_file_exists(name)) {
    new_lines(1, 0);
    print_text("\t\tFile already exists!");
    new_lines(2, 0);
    if (caller_security_level() >= settings.overwrite_level) {
      print_text("\t\tOverwrite existing file? (Y/N) : ");
      const int first = ask_one_char();
      if (first == 'Y' || first == 'y') {
        overwrite = true;
        new_lines(1, 0);
        print_text("\t\tMake a backup of the existing file? (Y/N) : ");
        const int second = ask_one_char();
        backup = second == 'Y' || second == 'y';
      } else {
        go_on = false;
      }
      new_lines(1, 0);
    } else {
      print_text("\tUnable to overwrite existing file.");
      new_lines(1, 0);
      if (session.expert_mode == 0) press_enter(60000);
      return;
    }
  }
  if (!go_on) {
    purge_input(session.port);
    return;
  }

  show_protocol_menu();
  const int answer = ask_one_char();
  if (answer < 0) {
    purge_input(session.port);
    return;
  }
  const int choice = protocol_choice(answer);
  if (choice >= 1 && choice <= last_protocol_choice()) {
    upcase_name(name);
    UploadTarget target;
    prepare_target(target, name, overwrite, backup);
    if (choice == choice_xmodem || choice == choice_xmodem_1k) {
      // A directory of the name could never take the file's place.
      std::FILE* file = platform::dos_dir_exists(name) ? nullptr : open_receive_file(target);
      if (file == nullptr) {
        refuse("\tUnable to create the file!");
        return;
      }
      char text[96];
      std::snprintf(text, sizeof text,
                    choice == choice_xmodem ? "\n\n\tReady to receive %s using XModem/Xmodem CRC\n"
                                            : "\n\n\tReady to receive %s using 1K-XModem\n",
                    name);
      if (session.local_logon != 0) {
        std::fclose(file);
        settle_target(target, false);
        return;
      }
      XferResult result = run_xmodem(false, choice, file, text, -1);
      if (std::fclose(file) != 0 && result == xfer_ok) result = xfer_write_error;
      const bool ok = settle_target(target, result == xfer_ok);
      new_lines(1, 1);
      print_text(ok ? "\tUpload Complete" : "\tUpload -- FAILED!! --");
      char line[64];
      std::snprintf(line, sizeof line, "\tUpload of %s %s", name, ok ? "successful\n" : "failed\n");
      log_transfer(line);
    } else {
      if (!set_aside(target)) {
        refuse("\tUnable to create the file!");
        return;
      }
      const int entry = choice - choice_first_external;
      const int ran = run_external_protocol(Direction::upload, entry, name, 0);
      settle_set_aside(target);
      if (ran != 0) return;
      char line[96];
      std::snprintf(line, sizeof line, "\tUpload of %s using%s\n", name,
                    settings.protocols[static_cast<std::size_t>(entry)].display_name);
      log_transfer(line);
      delay_ms(1000);
    }
  }
  if (directory.switched()) {
    new_lines(1, 0);
    print_text("\tYour file has been saved in an Upload Directory.");
  }
  closing_steps();
}
