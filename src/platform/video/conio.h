// The text console of the local screen, as a DOS program's console library gave it: a text window,
// a cursor relative to that window, a text attribute, output at the cursor with line wrap and
// scrolling inside the window, clearing, and copies of screen rectangles. Rows and columns count
// from 1. The screen model is always kept; whenever it is not being drawn on a terminal (the host
// runs headless, or has not started or has left its terminal) console text also goes to standard
// output as plain lines, flushed at each line end and after each call.
//
// Output: "\n" moves to the start of the next line, "\r" to the start of this one, "\b" one column
// back (not past the window's left edge), "\a" rings the bell, "\t" moves to the next multiple of
// eight columns. Any other byte is a CP437 character written in the text attribute; after the
// window's last column the cursor goes on at the start of the next line, and below its last line
// the window scrolls up by one line, the new line blank in the text attribute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/service/journal.h"

namespace platform {

void con_putch(char c);
void con_puts(const char* text);
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_clrscr();                       // clears the current window, cursor to its top left
void con_gotoxy(int column, int row);    // relative to the window; a place outside it is ignored
int con_wherex();
int con_wherey();
// Makes the rectangle (absolute) the text window and puts the cursor at its top left. A rectangle
// that does not lie on the screen is ignored.
void con_window(int left, int top, int right, int bottom);
void con_textattr(int attribute);
// Copies a rectangle of cells (character and attribute bytes, row by row) to memory and back.
// Coordinates are absolute; a rectangle that does not lie on the screen copies nothing.
void con_gettext(int left, int top, int right, int bottom, uint8_t* cells);
void con_puttext(int left, int top, int right, int bottom, const uint8_t* cells);
// 0 hides the cursor, 1 shows the normal underline cursor.
void con_cursor_shape(int shape);
// True when standard output is not a terminal.
bool con_headless();

// The console layer's state, field by field as the DOS console library reported it: window
// (absolute), text attribute, normal attribute, video mode, screen height and width, cursor
// (relative to the window).
struct TextInfo {
  uint8_t winleft, wintop, winright, winbottom;
  uint8_t attribute, normattr;
  uint8_t currmode;
  uint8_t screenheight, screenwidth;
  uint8_t curx, cury;
};
TextInfo con_gettextinfo();

// Where the cursor is on the screen (absolute, from 1) and whether it shows. For the renderer.
void con_cursor_state(int* row, int* column, bool* visible);

// Whether console text is also written as plain lines (the terminal turns this off while it draws
// the screen), and where to (standard output unless changed; null: nowhere). Returns the setting
// it replaces.
bool con_set_plain_echo(bool on);
void con_set_plain_output(std::FILE* out);

// Whether the plain lines mirror console text (the default) or carry only the lines handed to
// con_plain_line: a host that keeps what callers type out of its output turns the mirror off while
// a call runs. Returns the setting it replaces.
bool con_set_plain_mirror(bool on);
// Writes one line (a line end is added) to the plain lines whenever they are written, mirror or not.
void con_plain_line(const char* text);
// Ends the plain line that console text began and did not end; nothing when none is open.
void con_end_plain_line();

// Console text written while one of these lives is the host's own message to the operator (a page,
// a transfer's report), not the caller's: it goes to the plain lines even while the mirror is off.
class ConHostMessage {
 public:
  ConHostMessage() : was_(con_set_plain_mirror(true)) {}
  ~ConHostMessage() { con_set_plain_mirror(was_); }
  ConHostMessage(const ConHostMessage&) = delete;
  ConHostMessage& operator=(const ConHostMessage&) = delete;

 private:
  bool was_;
};

// The priority of the plain lines begun from now on (an abort and its reason are errors, a device
// without status lines a warning): when the plain lines go to the journal, each line of a priority
// other than normal carries journald's prefix for it. Returns the setting it replaces.
LinePriority con_set_priority(LinePriority priority);

// Console text written while one of these lives is an error or a warning.
class ConPriority {
 public:
  explicit ConPriority(LinePriority priority) : was_(con_set_priority(priority)) {}
  ~ConPriority() { con_set_priority(was_); }
  ConPriority(const ConPriority&) = delete;
  ConPriority& operator=(const ConPriority&) = delete;

 private:
  LinePriority was_;
};

// Back to the start-up state: whole-screen window, attribute 7, cursor at the top left and shown.
// The screen memory is left as it is.
void con_reset();

}  // namespace platform
