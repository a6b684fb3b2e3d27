/*
 * Writes console bytes to two places: cells of video memory at a cursor relative to the window,
 * and a plain text stream while that copy is switched on. Each byte goes through output(), which
 * echoes it first and then moves the cursor or fills a cell; the public calls publish the cursor's
 * absolute place afterwards. The state is one global without a lock, so calls that use it must not
 * overlap. The cursor's place and visibility are atomics because another thread reads them.
 */
#include "platform/video/conio.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

#include "platform/video/cp437.h"
#include "platform/video/screen.h"

namespace platform {

namespace {

// Window edges are absolute and inclusive. The cursor stays within 1..width() and 1..height():
// moves outside are refused, a new window puts it at 1,1, and output wraps before it can leave.
struct Console {
  int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;
  int attribute = 0x07;
  int normal_attribute = 0x07;
  int x = 1, y = 1;  // relative to the window
  bool plain_echo = true;
  bool plain_mirror = true;  // console text in the plain lines (host lines go there regardless)
  bool plain_open = false;   // the last plain line written has not ended yet
  std::FILE* plain_out = stdout;
  bool plain_out_set = false;
  LinePriority priority = LinePriority::normal;  // of the plain lines begun now
};

Console con;
// What the renderer reads from its own thread.
std::atomic<int> cursor_row{1};
std::atomic<int> cursor_column{1};
std::atomic<bool> cursor_visible{true};

int width() { return con.right - con.left + 1; }
int height() { return con.bottom - con.top + 1; }

// Null is a valid setting that means no plain output, so the flag, not the pointer, decides
// whether stdout is used.
std::FILE* plain_out() { return con.plain_out_set ? con.plain_out : stdout; }

// Both origins count from 1, hence the minus one: a window top of 5 and y of 3 give screen row 7.
void publish_cursor() {
  cursor_row.store(con.top + con.y - 1, std::memory_order_relaxed);
  cursor_column.store(con.left + con.x - 1, std::memory_order_relaxed);
  video_changed();
}

// Offset of a cell's character byte; its attribute byte follows. A row is 80 cells of two bytes,
// so column 3 of row 2 is at 160 + 4 = 164.
int offset_of(int column, int row) { return (row - 1) * 160 + (column - 1) * 2; }

void blank_line(int row) {
  for (int c = con.left; c <= con.right; ++c) {
    video_poke(offset_of(c, row), ' ');
    video_poke(offset_of(c, row) + 1, static_cast<uint8_t>(con.attribute));
  }
}

// Copies from the top down, so each row is read before it is overwritten. Cells outside the
// window's columns stay put, and a window one row high is merely blanked.
void scroll_up() {
  for (int r = con.top; r < con.bottom; ++r) {
    for (int c = con.left; c <= con.right; ++c) {
      video_poke(offset_of(c, r), video_peek(offset_of(c, r + 1)));
      video_poke(offset_of(c, r) + 1, video_peek(offset_of(c, r + 1) + 1));
    }
  }
  blank_line(con.bottom);
}

void next_line() {
  con.x = 1;
  if (con.y < height()) {
    ++con.y;
  } else {
    scroll_up();
  }
}

void put_visible(uint8_t ch) {
  const int off = offset_of(con.left + con.x - 1, con.top + con.y - 1);
  video_poke(off, ch);
  video_poke(off + 1, static_cast<uint8_t>(con.attribute));
  // The wrap happens at once, not when the next character arrives: filling the window's bottom
  // right cell scrolls it immediately.
  if (++con.x > width()) next_line();
}

// Every plain line begins here: a line of an error or a warning that goes to the journal carries
// its priority.
void begin_plain_line(std::FILE* out) {
  // A line already open keeps the prefix it began with; a priority changed in the middle of it
  // takes effect at the next line.
  if (con.plain_open) return;
  std::fputs(journal_prefix(con.priority), out);
  con.plain_open = true;
}

// The plain-line copy of console text.
void echo(uint8_t ch) {
  // The echo switch silences all plain output, the mirror switch only this copy of console text.
  if (!con.plain_echo || !con.plain_mirror) return;
  std::FILE* out = plain_out();
  if (out == nullptr) return;
  // Only bytes that will appear open a line, so an empty line carries no prefix and a stray
  // control byte does not start one.
  if ((ch >= 0x20 && ch != 0x7F) || ch == '\t') begin_plain_line(out);
  if (ch == '\n') {
    std::fputc('\n', out);
    std::fflush(out);
    con.plain_open = false;
  } else if (ch == '\t') {
    std::fputc('\t', out);
    con.plain_open = true;
  } else if (ch >= 0x20 && ch < 0x7F) {
    std::fputc(ch, out);
    con.plain_open = true;
  } else if (ch >= 0x80) {
    std::string utf8;
    append_utf8(utf8, cp437_to_unicode(ch));
    std::fputs(utf8.c_str(), out);
    con.plain_open = true;
  }
  // Other control bytes (CR, BS, BEL, ...) have no place in a plain line.
}

// Brings out text that has no line end yet, such as a prompt, which could otherwise wait in the
// stream's buffer.
void flush_echo() {
  if (!con.plain_echo) return;
  std::FILE* out = plain_out();
  if (out != nullptr) std::fflush(out);
}

void output(uint8_t ch) {
  echo(ch);
  switch (ch) {
    case '\n':
      next_line();
      break;
    case '\r':
      con.x = 1;
      break;
    case '\b':
      // Only the cursor moves; the character there stays until something overwrites it.
      if (con.x > 1) --con.x;
      break;
    case '\a':
      video_bell();
      break;
    case '\t': {
      // Stops count from the window's left edge: x = 1 gives 8 spaces, x = 6 gives 3, x = 8 gives
      // 1. They are written as characters, so they overwrite cells and can wrap.
      int spaces = 8 - (con.x - 1) % 8;
      while (spaces-- > 0) put_visible(' ');
      break;
    }
    default:
      put_visible(ch);
      break;
  }
}

bool on_screen(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= kScreenColumns && bottom <= kScreenRows && left <= right &&
         top <= bottom;
}

}  // namespace

void con_putch(char c) {
  output(static_cast<uint8_t>(c));
  publish_cursor();
}

void con_puts(const char* text) {
  if (text != nullptr) {
    for (const char* p = text; *p != '\0'; ++p) output(static_cast<uint8_t>(*p));
  }
  flush_echo();
  publish_cursor();
}

void con_printf(const char* format, ...) {
  if (format == nullptr) return;
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first formatting pass uses up args, so the second needs a copy made beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminator: 511 characters still fit in small, while 512 need the second pass
  // and a buffer of 513 bytes.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    con_puts(small);
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  con_puts(big.data());
}

void con_clrscr() {
  for (int r = con.top; r <= con.bottom; ++r) blank_line(r);
  con.x = 1;
  con.y = 1;
  publish_cursor();
}

void con_gotoxy(int column, int row) {
  if (column < 1 || column > width() || row < 1 || row > height()) return;
  con.x = column;
  con.y = row;
  publish_cursor();
}

int con_wherex() { return con.x; }
int con_wherey() { return con.y; }

void con_window(int left, int top, int right, int bottom) {
  if (!on_screen(left, top, right, bottom)) return;
  con.left = left;
  con.top = top;
  con.right = right;
  con.bottom = bottom;
  con.x = 1;
  con.y = 1;
  publish_cursor();
}

// Applies to cells written from now on, including the blanks of clearing and scrolling; cells
// already on the screen keep their attribute.
void con_textattr(int attribute) { con.attribute = attribute & 0xFF; }

// The buffer needs two bytes per cell: a rectangle 10 columns wide and 3 rows high takes 60.
void con_gettext(int left, int top, int right, int bottom, uint8_t* cells) {
  if (cells == nullptr || !on_screen(left, top, right, bottom)) return;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      *cells++ = video_peek(offset_of(c, r));
      *cells++ = video_peek(offset_of(c, r) + 1);
    }
  }
}

// Ignores the text window and leaves the cursor and the current attribute as they are, since each
// cell brings its own attribute.
void con_puttext(int left, int top, int right, int bottom, const uint8_t* cells) {
  if (cells == nullptr || !on_screen(left, top, right, bottom)) return;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      video_poke(offset_of(c, r), *cells++);
      video_poke(offset_of(c, r) + 1, *cells++);
    }
  }
}

void con_cursor_shape(int shape) {
  cursor_visible.store(shape != 0, std::memory_order_relaxed);
  video_changed();
}

bool con_headless() {
  // Asked once, at the first call; redirecting standard output later does not change the answer.
  static const bool headless = isatty(STDOUT_FILENO) == 0;
  return headless;
}

TextInfo con_gettextinfo() {
  TextInfo info{};
  info.winleft = static_cast<uint8_t>(con.left);
  info.wintop = static_cast<uint8_t>(con.top);
  info.winright = static_cast<uint8_t>(con.right);
  info.winbottom = static_cast<uint8_t>(con.bottom);
  info.attribute = static_cast<uint8_t>(con.attribute);
  info.normattr = static_cast<uint8_t>(con.normal_attribute);
  info.currmode = static_cast<uint8_t>(bios_video_mode());
  info.screenheight = kScreenRows;
  info.screenwidth = kScreenColumns;
  info.curx = static_cast<uint8_t>(con.x);
  info.cury = static_cast<uint8_t>(con.y);
  return info;
}

void con_cursor_state(int* row, int* column, bool* visible) {
  if (row != nullptr) *row = cursor_row.load(std::memory_order_relaxed);
  if (column != nullptr) *column = cursor_column.load(std::memory_order_relaxed);
  if (visible != nullptr) *visible = cursor_visible.load(std::memory_order_relaxed);
}

bool con_set_plain_mirror(bool on) {
  const bool was = con.plain_mirror;
  con.plain_mirror = on;
  return was;
}

// Obeys the echo switch but not the mirror. The text must not be null, and a newline inside it
// would start a line without a prefix.
void con_plain_line(const char* text) {
  if (!con.plain_echo) return;
  std::FILE* out = plain_out();
  if (out == nullptr) return;
  // A line the console began and did not end is ended first, so that this one stands on its own.
  if (con.plain_open) std::fputc('\n', out);
  // With the flag still set, begin_plain_line would take the line as begun and leave out its
  // prefix.
  con.plain_open = false;
  begin_plain_line(out);
  std::fputs(text, out);
  std::fputc('\n', out);
  con.plain_open = false;
  std::fflush(out);
}

LinePriority con_set_priority(LinePriority priority) {
  const LinePriority was = con.priority;
  con.priority = priority;
  return was;
}

void con_end_plain_line() {
  if (!con.plain_echo || !con.plain_open) return;
  std::FILE* out = plain_out();
  if (out == nullptr) return;
  std::fputc('\n', out);
  std::fflush(out);
  con.plain_open = false;
}

bool con_set_plain_echo(bool on) {
  bool was = con.plain_echo;
  con.plain_echo = on;
  return was;
}

void con_set_plain_output(std::FILE* out) {
  con.plain_out = out;
  con.plain_out_set = true;
}

// The plain-line switches, stream and priority are not touched, so a reset does not change where
// console text is copied.
void con_reset() {
  con.left = 1;
  con.top = 1;
  con.right = kScreenColumns;
  con.bottom = kScreenRows;
  con.attribute = 0x07;
  con.normal_attribute = 0x07;
  con.x = 1;
  con.y = 1;
  cursor_visible.store(true, std::memory_order_relaxed);
  publish_cursor();
}

}  // namespace platform
