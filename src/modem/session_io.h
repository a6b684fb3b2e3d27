// Output of a session to the local screen and the caller, and line input from both.
#pragma once

#include <cstdint>

// echo_names_then_masked and echo_name_then_masked show the first two words (or the first word)
// as typed and everything after them as '*': a one-line logon carries the password behind the names.
enum EchoMode : int {
  echo_off = 0,
  echo_plain = 1,
  echo_masked = 2,
  echo_names_then_masked = 3,
  echo_name_then_masked = 4,
};

// Writes the text locally and, unless the session is local, to the caller.
void print_text(const char* text);

// Writes count line ends ("\n" locally, "\r\n" to the caller), then BEL when bell is 1.
void new_lines(int count, int bell);

// Sends one echo byte to the caller (none in a local session); dropped when the transmit ring is full.
void send_echo(uint8_t c);

// F1 at the console during a remote call's prompt or message entry opens the operator chat. The
// chat sits above the prompts (chat/), so the host hands it down at start-up; until then F1 only
// rings.
void set_chat_opener(void (*open)());
// Runs the chat that the host handed down (nothing when none was).
void open_chat();

// Reads one line of at most size characters from the caller and the console together into buffer
// (size + 1 bytes). Enter is CR, LF, CR LF or CR NUL; BS and DEL erase. Returns 0 for a line (or
// after an operator chat begun with F1), -1 when a PromptLimit has passed (modem/idle_watch.h),
// after timeout_ms without a key (the caller's own keys:
// the modem echoing the host's output does not count) or at once when the caller is gone (the
// carrier dropped, or the modem reported "NO CARRIER" or echoes the host's output; see
// modem/caller_line.h) or the host is being stopped.
int input_line(int size, char* buffer, int echo, int32_t timeout_ms);

// Throws away what the caller typed ahead, until the line has been quiet for a second (at most five
// seconds of it, for a caller who never stops sending), watching it as the prompts do (a "NO
// CARRIER" among it ends the call).
void purge_caller_input();

// Reads one line from the console only (sessions begun at the console); BS and DEL erase. Returns
// with what was typed so far when the host is being stopped.
void input_local_line(int size, char* buffer, int echo);

// Copies the word (letters and digits) at or after start into word (capacity bytes, cut to fit)
// and returns where the next word begins, or 0 when there is none.
int next_word(char* word, int capacity, const char* text, int start);
