// Placeholder until the screen lands: console text goes to standard output.
#include "platform/video/conio.h"

#include <cstdarg>
#include <cstdio>

namespace platform {

void con_putch(char c) { std::fputc(c, stdout); }
void con_puts(const char* text) { std::fputs(text, stdout); std::fflush(stdout); }
void con_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}
void con_clrscr() {}
void con_gotoxy(int, int) {}
int con_wherex() { return 1; }
int con_wherey() { return 1; }
void con_window(int, int, int, int) {}
void con_textattr(int) {}
void con_gettext(int, int, int, int, uint8_t*) {}
void con_puttext(int, int, int, int, const uint8_t*) {}
void con_cursor_shape(int) {}
bool con_headless() { return true; }

}  // namespace platform
