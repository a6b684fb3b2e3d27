#include "transfer/status_window.h"

#include <cstdio>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "console/text_windows.h"
#include "modem/session_io.h"
#include "platform/clock/clock.h"
#include "platform/video/conio.h"

namespace {

constexpr int window_row = 5;
constexpr int window_column = 10;
constexpr int window_rows = 10;
constexpr int window_columns = 60;
constexpr int label_column = 12;
constexpr int field_column = 18;  // in the window
constexpr int status_width = 31;

constexpr int bar_row = 13;
constexpr int bar_width = 56;   // columns 12 to 67
constexpr int bar_cells = 24;
constexpr int64_t bar_interval_ms = 250;

struct ProgressBar {
  bool active = false;
  int32_t total = -1;
  int64_t started_ms = 0;
  int64_t drawn_ms = 0;
  int32_t last_bytes = 0;
};

ProgressBar bar;

// The status field holds a message (it is blank in a new window, and after every count without
// one): blanking it again for every block would cost more than the rest of the block's report.
bool status_shown = false;

void open_status_window(const char* blocks_label, const char* bytes_label) {
  clear_buffer(80, session.msg_lines[0]);
  open_window(window_row, window_column, window_rows, window_columns, session.text_colour, session.frame_colour, 0);
  platform::con_textattr(session.text_colour);
  write_at(7, label_column, session.text_colour, blocks_label);
  write_at(8, label_column, session.text_colour, bytes_label);
  write_at(10, label_column, session.text_colour, "     Status  : ");
  const char* first = "";
  const char* last = "";
  if (session.user_index >= 0 && session.user_index < max_users) {
    first = settings.users[static_cast<std::size_t>(session.user_index)].first_name;
    last = settings.users[static_cast<std::size_t>(session.user_index)].last_name;
  }
  std::snprintf(session.msg_lines[0], 80, "        User : %s %s", first, last);
  write_at(12, label_column, session.text_colour, session.msg_lines[0]);
  bar.active = false;
  status_shown = false;
}

int32_t rate_of(int32_t bytes, int64_t elapsed_ms) {
  if (elapsed_ms <= 0 || bytes <= 0) return 0;
  const int64_t rate = static_cast<int64_t>(bytes) * 1000 / elapsed_ms;
  return rate > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rate);
}

void draw_bar(int32_t bytes) {
  const int64_t now = platform::clock().monotonic_ms();
  const int32_t rate = rate_of(bytes, now - bar.started_ms);
  char text[bar_width + 1];
  if (bar.total >= 0) {
    int percent = 0;
    if (bar.total == 0) {
      percent = bytes > 0 ? 100 : 0;
    } else {
      const int64_t p = static_cast<int64_t>(bytes) * 100 / bar.total;
      percent = p > 100 ? 100 : static_cast<int>(p);
    }
    char cells[bar_cells + 1];
    const int filled = percent * bar_cells / 100;
    for (int i = 0; i < bar_cells; ++i) cells[i] = i < filled ? '\xDB' : '\xB0';
    cells[bar_cells] = '\0';
    std::snprintf(text, sizeof text, "%s %3d%%  %ld bytes/s", cells, percent, static_cast<long>(rate));
  } else {
    std::snprintf(text, sizeof text, "%ld bytes so far  %ld bytes/s", static_cast<long>(bytes),
                  static_cast<long>(rate));
  }
  // Blank to the full width so that a shorter text leaves nothing of the one before.
  char padded[bar_width + 1];
  std::snprintf(padded, sizeof padded, "%-*s", bar_width, text);
  write_at(bar_row, label_column, session.text_colour, padded);
  bar.drawn_ms = now;
}

}  // namespace

void open_download_window(const char* text) {
  new_lines(2, 0);
  print_text(text);
  new_lines(1, 0);
  print_text("\tBegin your Download... (CTRL-X to Abort)");
  open_status_window("# Blks Sent  : ", "# Bytes Sent : ");
}

void open_upload_window(const char* text) {
  new_lines(2, 0);
  print_text(text);
  new_lines(1, 0);
  print_text("\tBegin your Upload... (CTRL-X to Abort)");
  new_lines(1, 0);
  open_status_window("# Blks Rcvd  : ", "# Bytes Rcvd : ");
}

void start_progress_bar(int32_t total) {
  bar.active = true;
  bar.total = total;
  bar.started_ms = platform::clock().monotonic_ms();
  bar.last_bytes = 0;
  draw_bar(0);
}

void show_progress(int32_t blocks, int32_t bytes, const char* message) {
  // The counts change with every block and are overwritten in place on the screen; as plain lines
  // (headless) they would be a stream of numbers, so only the closing report is echoed there.
  const bool echo = platform::con_set_plain_echo(false);
  if (blocks >= 0) {
    goto_row_col(3, field_column);
    platform::con_printf("%ld", static_cast<long>(blocks));
  }
  if (bytes >= 0) {
    goto_row_col(4, field_column);
    platform::con_printf("%ld", static_cast<long>(bytes));
  }
  if (status_shown) {
    goto_row_col(6, field_column);
    platform::con_printf("%*s", status_width, "");
    status_shown = false;
  }
  goto_row_col(6, field_column);
  if (message != nullptr && message[0] != '\0') {
    status_shown = true;
    // As plain lines each message stands on a line of its own (the first one would otherwise
    // follow the "Begin your ..." prompt, when the screen is mirrored); on the screen the message
    // goes into its field.
    const platform::ConHostMessage report;  // the engine's report is the host's, headless too
    platform::con_set_plain_echo(echo);
    platform::con_end_plain_line();
    goto_row_col(6, field_column);
    platform::con_printf("%s", message);
    platform::con_set_plain_echo(false);
  }

  if (bar.active) {
    if (bytes >= 0) bar.last_bytes = bytes;
    // Redrawn a few times a second, always when the engine reports a result, and at once when the
    // whole file is counted: the end-of-file answer can take seconds to come, and the bar must not
    // stand at the share of the last redraw all that time.
    const int64_t now = platform::clock().monotonic_ms();
    const bool whole = bar.total >= 0 && bytes >= 0 && bytes >= bar.total;
    if (message != nullptr || whole || now - bar.drawn_ms >= bar_interval_ms) draw_bar(bar.last_bytes);
  }
  platform::con_set_plain_echo(echo);
}

int never_abort() { return 0; }
