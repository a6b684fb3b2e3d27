/*
 * Pages the operator on behalf of a remote caller and holds the typed chat that may follow. The
 * page is a series of rings, and between them both the caller's line and the console keyboard are
 * watched: F1 at the console leads into the chat, while input from the caller or a report from the
 * idle watch ends the page. The chat runs the shared line editor over two lines kept here, between
 * a start and an end notice.
 */
#include "chat/operator_chat.h"

#include <algorithm>
#include <cstdio>

#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "console/text_windows.h"
#include "editor/editor_input.h"
#include "editor/line_editor.h"
#include "modem/caller_line.h"
#include "modem/idle_watch.h"
#include "modem/session_io.h"
#include "modem/timers.h"
#include "platform/clock/clock.h"
#include "platform/video/conio.h"
#include "platform/video/keyboard.h"

namespace {

constexpr int key_f1 = 0x3B;
constexpr int page_rings = 15;
// 15 rings of 2000 ms make the 30 seconds that the caller is told, so change these and that text
// together.
constexpr int ring_interval_ms = 2000;
constexpr int chat_width = 75;
constexpr int32_t chat_timeout_ms = 3600000;

// The chat's own two lines: a chat begun inside message entry leaves the message alone.
char chat_lines[2][msg_line_size];

enum class PageEnd { rang_out, cancelled, answered };

// Rings once and watches the line and the console until the next ring is due.
PageEnd ring_once() {
  auto& clock = platform::clock();
  start_deadline(ring_interval_ms);
  const int64_t until = clock.monotonic_ms() + ring_interval_ms;
  print_text("\a");
  IdleWatch idle(ring_interval_ms);
  for (;;) {
    if (caller_take() != -1) return PageEnd::cancelled;
    if (platform::key_waiting()) {
      const int key = platform::read_key();
      // F1 arrives as two reads, 0 and then 0x3B; other keys are dropped and the page goes on.
      if (key == 0 && platform::read_key() == key_f1) return PageEnd::answered;
      continue;
    }
    if (idle.gone()) return PageEnd::cancelled;
    if (deadline_expired() == 1) return PageEnd::rang_out;
    // The 10 ms floor keeps the loop from spinning near the end: with until at 5000 and the clock
    // at 4995, it waits to 5005.
    clock.wait_until(std::max(until, clock.monotonic_ms() + 10));
  }
}

}  // namespace

void page_operator() {
  if (session.local_logon != 0) return;
  if (settings.chat_enabled == 0) {
    new_lines(1, 0);
    print_text("\tSorry! Operator is unavailable.");
    new_lines(1, 0);
    if (session.expert_mode == 0) press_enter(120000);
    return;
  }
  new_lines(1, 0);
  print_text("\tPaging operator for 30 seconds. Press any key to cancel.");
  new_lines(1, 0);
  const int user = session.user_index;
  // The index is checked against both the count and the table size before use; outside them the
  // console shows no name.
  if (user >= 0 && user < settings.user_count && user < max_users) {
    const UserAccount& caller = settings.users[static_cast<std::size_t>(user)];
    platform::con_printf("\n\t%s %s is Paging...\n", caller.first_name, caller.last_name);
  }
  platform::con_puts("\tSysOp - Press <F1> to initiate Chat, then <F1> to cancel\n");
  // The journal says it in its own words: there the operator has no F1 to press.
  char line[120];
  if (user >= 0 && user < settings.user_count && user < max_users) {
    const UserAccount& caller = settings.users[static_cast<std::size_t>(user)];
    std::snprintf(line, sizeof line, "%s %s pages the operator", caller.first_name, caller.last_name);
  } else {
    std::snprintf(line, sizeof line, "The caller pages the operator");
  }
  platform::con_plain_line(line);
  for (int i = 0; i < page_rings; ++i) {
    switch (ring_once()) {
      // This continues the for loop; after the last ring the page ends without a message.
      case PageEnd::rang_out: continue;
      case PageEnd::cancelled: return;
      case PageEnd::answered: operator_chat(); return;
    }
  }
}

void operator_chat() {
  set_cursor_shape(1);
  new_lines(2, 0);
  print_text("        SysOp Chat Active");
  new_lines(2, 0);
  edit_chat_text(chat_width, chat_timeout_ms);
  new_lines(2, 0);
  print_text("        SysOp Chat Ended");
  new_lines(2, 0);
  set_cursor_shape(0);
}

int edit_chat_text(int width, int32_t timeout_ms) {
  // These lines outlive the call, so text from an earlier chat must be cleared.
  for (auto& line : chat_lines) clear_buffer(msg_line_size, line);
  SessionEditorSink sink;
  LineEditor editor(sink, chat_lines, 2, width, EditorMode::chat);
  return run_line_editor(editor, EditorMode::chat, timeout_ms);
}
