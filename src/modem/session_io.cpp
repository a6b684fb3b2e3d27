#include "modem/session_io.h"

#include <algorithm>
#include <cstring>

#include "config/session_state.h"
#include "config/settings.h"
#include "modem/caller_line.h"
#include "modem/idle_watch.h"
#include "modem/modem_commands.h"
#include "modem/timers.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/video/conio.h"
#include "platform/video/keyboard.h"
#include "serial/serial_port.h"

namespace {

constexpr int key_f1 = 0x3B;
constexpr int key_bs = 8;
constexpr int key_del = 0x7F;

bool remote() { return session.local_logon == 0; }

void (*chat_opener)() = nullptr;  // set by the host at start-up

void send_byte(uint8_t c) {
  if (session.port == nullptr) return;
  note_sent_byte(c);
  serial_put(c, session.port);
}

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// What the echo shows for ch typed at pos behind the text in buffer.
char shown_char(int echo, const char* buffer, int pos, int ch) {
  if (echo == echo_plain) return static_cast<char>(ch);
  if (echo != echo_names_then_masked && echo != echo_name_then_masked) return '*';
  const int names = echo == echo_names_then_masked ? 2 : 1;
  int words = 0;
  for (int i = 0; i < pos; ++i) {
    if (is_word_char(buffer[i]) && (i == 0 || !is_word_char(buffer[i - 1]))) ++words;
  }
  const bool continues_word = pos > 0 && is_word_char(buffer[pos - 1]) && is_word_char(static_cast<char>(ch));
  if (words < names || (words == names && continues_word)) return static_cast<char>(ch);
  return '*';
}

// Reads one console key as input_line sees it: extended keys become 0, except F1, which is
// returned as -2.
int read_console_key() {
  int key = platform::read_key();
  if (key != 0) return key;
  int scan = platform::read_key();
  return scan == key_f1 ? -2 : 0;
}

void local_erase_at(int column, int row) {
  platform::con_gotoxy(column, row);
  platform::con_putch(' ');
  platform::con_gotoxy(column, row);
}

void send_erase(bool with_leading_bs) {
  if (with_leading_bs) send_byte(8);
  send_byte(' ');
  send_byte(8);
}

// The line being edited: its buffer, where the next character goes (pos, which stays at last
// once the line is full, so that a new character replaces the last one), and where it starts on
// the local screen.
struct EditedLine {
  char* buffer;
  int pos;
  int last;
  int c0;
  int r0;

  bool full() const { return pos == last && buffer[pos] != '\0'; }

  // Backspace; the caller's screen is erased too when remote.
  void erase(bool remote) {
    if (pos <= last && buffer[pos] == '\0') {
      if (remote) send_erase(pos > 0);
      if (pos > 0) --pos;
      buffer[pos] = '\0';
      local_erase_at(c0 + pos, r0);
    }
    if (full()) {
      buffer[pos] = '\0';
      local_erase_at(c0 + pos, r0);
      if (remote) send_erase(true);
    }
  }

  // Stores an accepted character (already echoed) and moves the local cursor behind it.
  void store(int ch) {
    buffer[pos] = static_cast<char>(ch);
    ++pos;
    if (pos > last) {
      pos = last;
    } else {
      buffer[pos] = '\0';
    }
    platform::con_gotoxy(c0 + pos, r0);
  }
};

}  // namespace

void print_text(const char* text) {
  platform::con_puts(text);
  if (remote()) {
    note_sent(text, std::strlen(text));
    send_remote_text(text, 1000);
  }
}

void new_lines(int count, int bell) {
  for (int i = 0; i < count; ++i) {
    platform::con_puts("\n");
    if (remote()) {
      note_sent("\r\n", 2);
      send_remote_text("\r\n", 1000);
    }
  }
  if (bell == 1) {
    platform::con_putch('\a');
    if (remote()) send_byte(7);
  }
}

void set_chat_opener(void (*open)()) { chat_opener = open; }

void open_chat() {
  if (chat_opener != nullptr) chat_opener();
}

void send_echo(uint8_t c) {
  if (remote()) send_byte(c);
}

int input_line(int size, char* buffer, int echo, int32_t timeout_ms) {
  std::memset(buffer, 0, static_cast<std::size_t>(size) + 1);
  EditedLine line{buffer, 0, size - 1, platform::con_wherex(), platform::con_wherey()};
  IdleWatch idle(timeout_ms);
  bool timed_out = false;

  for (;;) {
    // A key at the console first: the caller's byte then waits for the next pass, never lost.
    int ch = -1;
    bool echo_back = false;
    if (!platform::key_waiting()) {
      ch = caller_take();
      echo_back = caller_take_was_echo();
    } else {
      ch = read_console_key();
      if (ch == -2) {
        if (remote()) {
          print_text("\a");
          open_chat();
          std::memset(buffer, 0, static_cast<std::size_t>(size) + 1);
          return 0;
        }
        settings.chat_enabled = settings.chat_enabled == 1 ? 0 : 1;
        ch = 0;
      }
    }
    if (idle.gone()) return -1;
    if (idle.over()) {
      timed_out = true;  // the limit of the prompt passed, even while keys keep coming
      break;
    }
    if (ch == -1) {
      const IdleWatch::Result result = idle.check();
      if (result == IdleWatch::line_gone) return -1;
      if (result == IdleWatch::timed_out) {
        timed_out = true;
        break;
      }
      idle.wait();
      continue;
    }
    if (!echo_back) idle.activity();
    if (ch == 13) break;
    if (ch == key_bs || ch == key_del) {
      line.erase(remote());
      continue;
    }
    if (ch < 0x20 || ch > 0x7E) continue;
    if (line.full() && remote()) send_byte(8);
    if (echo >= echo_plain && echo <= echo_name_then_masked) {
      const char shown = shown_char(echo, buffer, line.pos, ch);
      platform::con_putch(shown);
      if (remote()) send_byte(static_cast<uint8_t>(shown));
    }
    line.store(ch);
  }
  if (line.pos == line.last) line.pos = line.last + 1;
  if (line.pos >= 0 && line.pos <= size) buffer[line.pos] = '\0';
  new_lines(1, 0);
  return timed_out ? -1 : 0;
}

void purge_caller_input() {
  if (session.port == nullptr) return;
  // A caller who never stops sending is not waited for beyond a few seconds.
  const int64_t give_up = platform::clock().monotonic_ms() + 5000;
  start_deadline(1000);
  for (;;) {
    if (caller_take() != -1) {
      if (platform::clock().monotonic_ms() >= give_up || PromptLimit::passed()) return;
      start_deadline(1000);
      continue;
    }
    if (caller_is_gone() || deadline_expired() == 1 || platform::stop_signalled()) return;
    wait_for_deadline_or_activity();
  }
}

void input_local_line(int size, char* buffer, int echo) {
  std::memset(buffer, 0, static_cast<std::size_t>(size) + 1);
  EditedLine line{buffer, 0, size - 1, platform::con_wherex(), platform::con_wherey()};
  for (;;) {
    if (!platform::key_waiting()) {
      if (platform::stop_signalled()) break;
      platform::clock().wait_until(platform::clock().monotonic_ms() + 1000);
      continue;
    }
    int ch = platform::read_key();
    if (ch == 0) {
      platform::read_key();  // the scan code of an extended key
      continue;
    }
    if (ch == 13) break;
    if (ch == key_bs || ch == key_del) {
      line.erase(false);
      continue;
    }
    if (ch < 0x20 || ch > 0x7D) continue;
    platform::con_putch(echo == 1 ? static_cast<char>(ch) : '*');
    line.store(ch);
  }
}

int next_word(char* word, int capacity, const char* text, int start) {
  const auto is_word = is_word_char;
  int i = start;
  word[0] = '\0';
  while (text[i] != '\0' && !is_word(text[i])) ++i;
  if (text[i] == '\0') return 0;
  int n = 0;
  while (is_word(text[i])) {
    if (n < capacity - 1) word[n++] = text[i];
    ++i;
  }
  word[n] = '\0';
  while (text[i] != '\0' && !is_word(text[i])) ++i;
  return text[i] == '\0' ? 0 : i;
}
