/*
 * Copies the screen memory to a terminal through curses, redrawing just the cells that differ from
 * the last picture. open settles the locale, starts curses, sets up the colour pairs and keeps the
 * escape strings for a crash. draw compares video memory with drawn_ and passes each differing
 * cell to draw_cell, which gets its pair from colour_pair; open and colour_pair must therefore
 * number the pairs alike. leave and reenter bracket another program's use of the terminal.
 * plain_text still works after close, because it reads video memory and ascii_, which close leaves
 * as they are.
 */
#include "platform/video/curses_screen.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include "platform/video/conio.h"
#include "platform/video/cp437.h"

namespace platform {

namespace {

// The PC's colour numbers (blue 1, green 2, cyan 3, red 4, ...) in curses' order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// tigetstr gives null for a capability the terminal lacks and -1 cast to a pointer for a name that
// is no string capability; neither may be appended.
void append_capability(std::string& out, const char* name) {
  char* cap = tigetstr(name);
  if (cap != nullptr && cap != reinterpret_cast<char*>(-1)) out += cap;
}

}  // namespace

bool CursesScreen::open(std::FILE* out, std::FILE* in, const char* type) {
  if (open_) return true;
  // The characters of the screen need a UTF-8 locale; take the operator's, else C.UTF-8.
  std::setlocale(LC_CTYPE, "");
  if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Asked again because the second setlocale can fail too; the screen is then drawn in ASCII.
  ascii_ = !utf8_locale();

  SCREEN* screen = newterm(type, out, in != nullptr ? in : out);
  if (screen == nullptr) return false;
  set_term(screen);
  // A terminal that cannot place its cursor (dumb, a printer) cannot show a screen.
  const char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen);
    return false;
  }
  raw();
  noecho();
  nonl();
  typeahead(-1);  // input belongs to the keyboard reader; never let curses look at it
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);

  colours_ = has_colors();
  if (colours_) {
    start_color();
    use_default_colors();
    // Pairs run up to 1 + 7 * 16 + 15 = 128, and pair 0 exists besides, hence 129.
    sixteen_colours_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    if (sixteen_colours_) {
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          // Attribute 7, light grey on black, is left to pair 0, the terminal's own default
          // colours.
          if (fg == 7 && bg == 0) continue;
          const short colour = static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
          init_pair(static_cast<short>(1 + bg * 16 + fg), colour, kCursesColour[bg]);
        }
      }
    } else if (COLOR_PAIRS >= 64) {
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          const int index = bg * 8 + fg;
          if (index == 7) continue;
          // With index 7 given to pair 0, indexes 0 to 6 move up by one and 8 to 63 stay, so 64
          // pairs are enough.
          init_pair(static_cast<short>(index < 7 ? index + 1 : index), kCursesColour[fg], kCursesColour[bg]);
        }
      }
    } else {
      colours_ = false;
    }
  }

  char* rmcup = tigetstr(const_cast<char*>("rmcup"));
  alternate_screen_ = rmcup != nullptr && rmcup != reinterpret_cast<char*>(-1) && rmcup[0] != '\0';
  emergency_reset_.clear();
  append_capability(emergency_reset_, "sgr0");
  append_capability(emergency_reset_, "cnorm");
  append_capability(emergency_reset_, "rmcup");
  if (emergency_reset_.empty()) emergency_reset_ = "\033[0m\033[?25h";

  // resize does nothing until open_ is set and asks out_fd_ for the size, so both are set before
  // it is called.
  open_ = true;
  screen_ = screen;
  out_fd_ = fileno(out);
  drawn_valid_ = false;
  cursor_mode_ = -1;
  resize();
  return true;
}

// Bits 0 to 3 are the foreground, 4 to 6 the background, and bit 7 blinks. For 0x1E, foreground 14
// on background 1, sixteen colours give pair 1 + 16 + 14 = 31; eight colours give bold and index 8
// + 6 = 14, pair 14. Without colours, reverse and bold stand in on pair 0.
int CursesScreen::colour_pair(int attribute, unsigned* extra) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  *extra = (attribute & 0x80) != 0 ? A_BLINK : 0;
  if (!colours_) {
    if (bg != 0) *extra |= A_REVERSE;
    if (fg >= 8) *extra |= A_BOLD;
    return 0;
  }
  if (sixteen_colours_) {
    if (fg == 7 && bg == 0) return 0;
    return 1 + bg * 16 + fg;
  }
  if (fg >= 8) *extra |= A_BOLD;
  const int index = bg * 8 + (fg & 7);
  if (index == 7) return 0;
  return index < 7 ? index + 1 : index;
}

void CursesScreen::draw_cell(int row, int column, uint8_t ch, uint8_t attribute) {
  unsigned extra = 0;
  const int pair = colour_pair(attribute, &extra);
  wchar_t text[2] = {static_cast<wchar_t>(ascii_ ? static_cast<char32_t>(cp437_to_ascii(ch)) : cp437_to_unicode(ch)), 0};
  cchar_t cell;
  setcchar(&cell, text, static_cast<attr_t>(extra), static_cast<short>(pair), nullptr);
  // The bottom-right cell of the terminal reports an error although it is drawn.
  mvadd_wch(row, column, &cell);
}

void CursesScreen::draw(bool full) {
  if (!open_) return;
  if (full) {
    // The invalid copy makes the loop below hand over every cell, and clearok makes the next
    // refresh repaint the terminal whatever curses believes it shows.
    drawn_valid_ = false;
    clearok(curscr, TRUE);
  }
  const int rows = LINES < kScreenRows ? LINES : kScreenRows;
  const int columns = COLS < kScreenColumns ? COLS : kScreenColumns;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int off = r * 160 + c * 2;
      const uint8_t ch = video_peek(off);
      const uint8_t attribute = video_peek(off + 1);
      if (drawn_valid_ && drawn_[off] == ch && drawn_[off + 1] == attribute) continue;
      drawn_[off] = ch;
      drawn_[off + 1] = attribute;
      draw_cell(r, c, ch, attribute);
    }
  }
  drawn_valid_ = true;

  int row = 1, column = 1;
  bool visible = true;
  con_cursor_state(&row, &column, &visible);
  // A small terminal may not reach the cursor's cell; the cursor is then hidden rather than shown
  // in a wrong place.
  const bool inside = row >= 1 && row <= rows && column >= 1 && column <= columns;
  const int mode = visible && inside ? 1 : 0;
  if (inside) move(row - 1, column - 1);
  if (mode != cursor_mode_) {
    curs_set(mode);
    cursor_mode_ = mode;
  }
  refresh();
}

void CursesScreen::resize() {
  if (!open_) return;
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // Cells outside the old size were never drawn; everything is drawn again.
  erase();
  drawn_valid_ = false;
}

void CursesScreen::beep() {
  if (open_) ::beep();
}

void CursesScreen::leave() {
  if (!open_) return;
  curs_set(1);
  // Forgotten so that the next draw sets the cursor's visibility again.
  cursor_mode_ = -1;
  endwin();
}

void CursesScreen::reenter() {
  if (!open_) return;
  reset_prog_mode();
  resize();
  draw(true);
}

void CursesScreen::close() {
  if (!open_) return;
  leave();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  open_ = false;
}

std::string CursesScreen::plain_text() const {
  int last = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    // Blank rows between written ones stay as empty lines; just those after the last written row
    // are left out.
    if (!screen_row_text(r).empty()) last = r;
  }
  std::string out;
  for (int r = 1; r <= last; ++r) {
    for (char ch : screen_row_text(r)) {
      const auto byte = static_cast<uint8_t>(ch);
      if (ascii_) {
        out.push_back(cp437_to_ascii(byte));
      } else {
        append_utf8(out, cp437_to_unicode(byte));
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace platform
