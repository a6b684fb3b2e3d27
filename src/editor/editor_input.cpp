#include "editor/editor_input.h"

#include "config/session_state.h"
#include "config/settings.h"
#include "modem/caller_line.h"
#include "modem/idle_watch.h"
#include "modem/session_io.h"
#include "platform/video/conio.h"
#include "platform/video/keyboard.h"

namespace {

constexpr int key_f1 = 0x3B;
constexpr int input_f1 = -2;

bool remote() { return session.local_logon == 0; }

// The next console key as the editor sees it: F1 as input_f1, other extended keys as 0.
int read_console_key() {
  const int key = platform::read_key();
  if (key != 0) return key;
  return platform::read_key() == key_f1 ? input_f1 : 0;
}

}  // namespace

void SessionEditorSink::text(const char* s) { print_text(s); }

void SessionEditorSink::line_end() { new_lines(1, 0); }

void SessionEditorSink::mark_line_start() {
  column0_ = platform::con_wherex();
  row0_ = platform::con_wherey();
}

void SessionEditorSink::local_put(int column, char c) {
  platform::con_gotoxy(column0_ + column, row0_);
  platform::con_putch(c);
}

void SessionEditorSink::local_cursor(int column) { platform::con_gotoxy(column0_ + column, row0_); }

void SessionEditorSink::remote_byte(char c) { send_echo(static_cast<uint8_t>(c)); }

int run_line_editor(LineEditor& editor, EditorMode mode, int32_t timeout_ms) {
  const bool chat = mode == EditorMode::chat;
  IdleWatch idle(timeout_ms);
  bool finish_pending = false;

  editor.start_line();
  for (;;) {
    // A key at the console first: the caller's byte then waits for the next pass, never lost.
    int ch = -1;
    bool echo_back = false;
    if (!platform::key_waiting()) {
      ch = caller_take();
      echo_back = caller_take_was_echo();
    } else {
      ch = read_console_key();
    }
    if (ch == input_f1) {
      if (chat) return 0;
      if (remote()) {
        print_text("\a");
        open_chat();
        editor.start_line();  // the line being typed, shown again behind its number
      } else {
        settings.chat_enabled = settings.chat_enabled == 1 ? 0 : 1;
      }
      idle.activity();
      continue;
    }
    if (idle.gone()) return -1;
    if (ch == -1) {
      const IdleWatch::Result result = idle.check();
      if (result == IdleWatch::line_gone) return -1;
      if (result == IdleWatch::timed_out) {
        if (!chat) {
          new_lines(1, 1);
          return -1;
        }
        // An idle chat goes on; it ends when the next line is complete.
        finish_pending = true;
        idle.arm();
      }
      idle.wait();
      continue;
    }
    if (!echo_back) idle.activity();
    const EditorStep step = editor.feed(ch);
    if (step == EditorStep::finished) return editor.result();
    if (step == EditorStep::line_done) {
      if (chat && finish_pending) return 0;
      editor.start_line();
    }
  }
}
