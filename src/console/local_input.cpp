/*
 * Reads a line from the console keyboard with simple editing, and runs a command processor over a
 * saved screen. The line input sleeps in next_key between keys and can enter the shell in
 * mid-line; the shell's window brings back the screen and cursor, so typing goes on where it
 * stopped. The shell also swaps PROMPT through two global buffers, which hold the setting for the
 * shell and the one to put back.
 */
#include "console/local_input.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/text_windows.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/video/conio.h"
#include "platform/video/keyboard.h"
#include "platform/video/terminal_program.h"

char shell_prompt_setting[20];
char saved_prompt_setting[28];

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kDelete = 0x7F;  // what most terminals send for Backspace
constexpr int kAltC = 0x2E;
constexpr int kPromptValueMax = 20;
constexpr int kLongWaitMs = 60000;

// The next key byte; waits (asleep) until one comes. -1 when the host is being stopped (a signal
// wakes the wait).
int next_key() {
  for (;;) {
    const int key = platform::read_key();
    if (key >= 0) return key;
    // Tested only when no key is queued, so keys typed before a stop signal are still delivered.
    if (platform::stop_signalled()) return -1;
    platform::clock().wait_until(platform::clock().monotonic_ms() + kLongWaitMs);
  }
}

// Puts a NAME=value setting into the environment; an empty value removes the name, as DOS does.
void put_setting(const char* setting) {
  const char* equals = std::strchr(setting, '=');
  if (equals == nullptr) return;
  char name[16];
  const std::size_t length = static_cast<std::size_t>(equals - setting);
  // A name of up to 15 characters fits with its terminator; a longer or empty one leaves the
  // environment unchanged.
  if (length == 0 || length >= sizeof name) return;
  std::memcpy(name, setting, length);
  name[length] = '\0';
  if (equals[1] == '\0') {
    unsetenv(name);
  } else {
    setenv(name, equals + 1, 1);
  }
}

}  // namespace

void operator_line_input(int size, char* buffer) {
  if (buffer == nullptr) return;
  if (size < 1) {
    buffer[0] = '\0';
    return;
  }
  const int start_column = platform::con_wherex();
  const int start_row = platform::con_wherey();
  const int last = size - 1;
  int position = 0;
  for (;;) {
    const int key = next_key();
    if (key < 0) break;
    if (key == 0) {
      // An extended key arrives as 0 followed by a scan code; the second byte must be consumed
      // even when it is not Alt-C, or it would be taken as typed text.
      if (next_key() == kAltC) local_dos_shell();
      continue;
    }
    if (key == kEnter) break;
    if (key == kBackspace || key == kDelete) {
      // An empty cell at position means the last character is one to the left, so step back first.
      // On a full line position rests on the last character itself, which is erased in place. With
      // size 3, "ABC" leaves position at 2: the first Backspace clears C there, the next steps to
      // 1 and clears B. This relies on the buffer being zeroed beforehand.
      if (position <= last && buffer[position] == '\0') {
        if (position > 0) --position;
      } else if (!(position == last && buffer[position] != '\0')) {
        continue;
      }
      buffer[position] = '\0';
      platform::con_gotoxy(start_column + position, start_row);
      platform::con_putch(' ');
      platform::con_gotoxy(start_column + position, start_row);
      continue;
    }
    if (key < 0x20 || key > 0x7D) continue;
    platform::con_putch(static_cast<char>(key));
    buffer[position] = static_cast<char>(key);
    if (position < last) ++position;
    platform::con_gotoxy(start_column + position, start_row);
  }
  buffer[size] = '\0';
}

void local_dos_shell() {
  const int attribute = make_attribute(7, 0);
  std::snprintf(shell_prompt_setting, sizeof shell_prompt_setting, "%s", "PROMPT=$P$$");
  const char* old_prompt = std::getenv("PROMPT");
  // The value is cut to 20 characters, which with "PROMPT=" and the terminator fills the 28 bytes
  // exactly.
  std::snprintf(saved_prompt_setting, sizeof saved_prompt_setting, "PROMPT=%.*s", kPromptValueMax,
                old_prompt != nullptr ? old_prompt : "");
  for (char* p = saved_prompt_setting; *p != '\0'; ++p) {
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }

  open_window(1, 1, 25, 80, attribute, attribute, 11);
  platform::con_gotoxy(1, 1);
  platform::con_puts("Type EXIT to return to program . . .");
  put_setting(shell_prompt_setting);
  platform::run_in_real_terminal(platform::command_processor_path());
  // If PROMPT was unset or empty, the saved text ends at the equals sign and put_setting removes
  // the name.
  put_setting(saved_prompt_setting);
  close_window();
}
