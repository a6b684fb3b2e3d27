// The text console of the local screen, as a DOS program's console library gave it: a text window,
// a cursor relative to that window, a text attribute, output at the cursor with line wrap and
// scrolling inside the window, clearing, and copies of screen rectangles. Rows and columns count
// from 1. When the host runs headless (standard output is not a terminal) the screen model is still
// kept and console text also goes to standard output as plain lines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

void con_putch(char c);                 // "\n" moves to the start of the next line
void con_puts(const char* text);
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_clrscr();                       // clears the current window, cursor to its top left
void con_gotoxy(int column, int row);    // relative to the window
int con_wherex();
int con_wherey();
void con_window(int left, int top, int right, int bottom);
void con_textattr(int attribute);
// Copies a rectangle of cells (character and attribute bytes) to memory and back.
void con_gettext(int left, int top, int right, int bottom, uint8_t* cells);
void con_puttext(int left, int top, int right, int bottom, const uint8_t* cells);
// 0 hides the cursor, 1 shows the normal underline cursor.
void con_cursor_shape(int shape);
// True when standard output is not a terminal.
bool con_headless();

}  // namespace platform
