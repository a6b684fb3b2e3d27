// Draws the screen memory on the terminal with ncursesw: each cell's CP437 character as its
// Unicode character (plain ASCII stand-ins when the terminal's locale cannot show Unicode), each
// attribute as colours, the console cursor where it is and as it is shaped. A terminal of another
// size shows the screen from its top left corner, as much of it as fits.
//
// Not thread-safe: curses is driven by one thread at a time (the terminal's thread while it runs,
// otherwise the foreground that started or stopped it).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/video/screen.h"

namespace platform {

class CursesScreen {
 public:
  // Enters curses mode on a terminal (out; in is where its keys come from, out itself when null),
  // of the type TERM names unless one is given. False when the terminal cannot show a screen.
  bool open(std::FILE* out, std::FILE* in, const char* type = nullptr);
  // Draws what changed since the last drawing; full redraws every cell and the terminal's whole
  // screen (after a resize, Ctrl-L, or coming back from a program that used the terminal).
  void draw(bool full);
  // Takes the terminal's new size.
  void resize();
  void beep();
  // Leaves curses mode for a program that needs the real terminal, and comes back.
  void leave();
  void reenter();
  // Leaves curses mode for good.
  void close();
  bool is_open() const { return open_; }
  // True when leaving curses mode brings back the terminal's own screen (an alternate screen).
  bool uses_alternate_screen() const { return alternate_screen_; }
  // Escape sequences that put the terminal back to normal without curses (for a crash).
  const std::string& emergency_reset() const { return emergency_reset_; }
  // Bytes that show the screen memory as plain text: rows 1 to the last non-blank one, each
  // followed by a line end, in UTF-8 unless the terminal cannot show it.
  std::string plain_text() const;

 private:
  int colour_pair(int attribute, unsigned* extra) const;
  void draw_cell(int row, int column, uint8_t ch, uint8_t attribute);

  bool open_ = false;
  int out_fd_ = -1;
  void* screen_ = nullptr;  // curses' SCREEN
  bool ascii_ = false;
  bool colours_ = false;
  bool sixteen_colours_ = false;
  bool alternate_screen_ = false;
  int cursor_mode_ = -1;  // what curs_set was last given
  std::string emergency_reset_;
  std::array<uint8_t, kScreenBytes> drawn_{};  // what the terminal shows
  bool drawn_valid_ = false;
};

}  // namespace platform
