/*
 * Shows text files page by page and asks the two shared prompts. A file passes through
 * session.response one line at a time, so whatever that buffer held before is lost, and it is left
 * empty after a file has been shown.
 */
#include "commands/prompts.h"

#include <cstdio>
#include <cstring>

#include "config/session_state.h"
#include "config/text.h"
#include "console/local_input.h"
#include "modem/modem_commands.h"
#include "modem/session_io.h"
#include "modem/timers.h"
#include "platform/dos/dos.h"
#include "platform/video/conio.h"


namespace {

constexpr int page_lines = 21;
constexpr int file_line_size = 256;  // a file line is read up to 255 characters at a time

bool read_line(std::FILE* file) {
  clear_buffer(response_size, session.response);
  return std::fgets(session.response, file_line_size, file) != nullptr;
}

// Shows the line in response and counts it, pausing after every 21 lines.
void show_line(int& count) {
  strip_line_ends(std::strlen(session.response), session.response);
  // A line can fill the whole buffer, so its line end is written on its own.
  print_text(session.response);
  print_text("\r\n");
  // The 21st line since the last pause triggers the prompt.
  if (++count > page_lines - 1) {
    press_enter(120000);
    count = 0;
  }
}

}  // namespace

bool mail_line_ends_message(const char* stored) { return stored[0] == '.' && stored[1] != '.'; }

void unstuff_mail_line(char* stored) {
  // The regions overlap, hence memmove. The old length covers the terminator too: "..A" has length
  // 3, and the three bytes moved are ".A" and its zero.
  if (stored[0] == '.' && stored[1] == '.') std::memmove(stored, stored + 1, std::strlen(stored));
}

int display_text_file(const char* name, int mode) {
  char path[path_size + 16];
  boot_dir_path(name, path, sizeof path);
  std::FILE* file = platform::dos_fopen(path, "r");
  if (file == nullptr) return -1;
  new_lines(1, 0);
  int count = 0;
  bool have = read_line(file);
  if (mode == 0) {
    while (have) {
      show_line(count);
      have = read_line(file);
    }
  } else {
    new_lines(4, 0);
    while (have) {
      // This test must come before unstuffing, or a typed line ".A", stored as "..A", would lose
      // its first dot and be taken for a separator.
      if (mail_line_ends_message(session.response)) {
        new_lines(1, 0);
        have = read_line(file);
        // After the last message there is nothing to go on to, so the question is not asked.
        if (!have) break;
        const bool stop = ask_continue() == -1;
        // The question was itself a pause, so the next message starts a full page.
        count = 0;
        new_lines(4, 0);
        if (stop) break;
        continue;
      }
      unstuff_mail_line(session.response);
      show_line(count);
      have = read_line(file);
    }
  }
  std::fclose(file);
  clear_buffer(response_size, session.response);
  return 0;
}

void press_enter(int32_t timeout_ms) {
  // Keys typed ahead by a remote caller are dropped first, or a waiting Enter would answer the
  // prompt before it was read.
  if (session.local_logon == 0) purge_caller_input();
  print_text("\t\tPress <ENTER> to Continue...");
  char answer[2];
  input_line(1, answer, echo_off, timeout_ms);
  new_lines(1, 0);
}

int ask_continue() {
  char answer[2] = {};
  if (session.local_logon == 0) purge_caller_input();
  print_text("\t\tContinue? ({Y}/[N]) ");
  if (session.local_logon != 0) {
    operator_line_input(1, answer);
    platform::con_puts("\n");
    return (answer[0] == 'N' || answer[0] == 'n') ? -1 : 0;
  }
  const int result = input_line(1, answer, echo_plain, 300000);
  send_remote_text("\r\n", 1000);
  if (result == -1) return -1;
  return (answer[0] == 'N' || answer[0] == 'n') ? -1 : 0;
}
