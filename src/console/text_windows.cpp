/*
 * Draws by storing character and attribute pairs into the text screen at video_cursor, and keeps a
 * stack of windows that can be taken down again. Drawing routines first point video_cursor at a
 * cell and each stored byte moves it on, so they all share that one position. open_window saves
 * the console state and the cells of the current window before it moves the console window and
 * draws the box; close_window restores them from the top entry. Windows therefore have to be
 * closed in the reverse order of their opening.
 */
#include "console/text_windows.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/video/conio.h"
#include "platform/video/screen.h"

const uint8_t frame_styles[kFrameStyles][8] = {
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},  // double line
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // blank frame in the frame attribute
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},  // single line
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},  // double horizontal, single vertical
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},  // full block
    {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB},  // half blocks on top and bottom
    {0xDB, 0xDF, 0xDB, 0xDD, 0xDE, 0xDB, 0xDC, 0xDB},  // half blocks on all edges
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},  // light shade
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},  // medium shade
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},  // dark shade
    {0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A},  // asterisks
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // blank frame in the fill attribute
};

int video_mode = platform::kVideoMode;
int video_segment = 0xB800;
int video_cursor = 0;
int window_top = -1;

namespace {

// The style whose frame takes the fill attribute, making the box one plain area; it is also a
// valid row of frame_styles.
constexpr int kStyleBlankInFill = 11;

struct WindowEntry {
  platform::TextInfo saved_console;
  int frame_attribute = 0;
  int frame_style = 0;
  std::unique_ptr<uint8_t[]> saved_screen;
};

// Entries 0 to window_top are open windows, and each owns the copy of the cells it covered until
// it is closed.
WindowEntry window_stack[kWindowStackSize];

// Stores one byte at video_cursor and advances it.
void video_store(uint8_t byte) {
  platform::video_poke(video_cursor, byte);
  ++video_cursor;
}

// A cell is two bytes, character first, so video_cursor has to be even on entry.
void video_cell(uint8_t character, int attribute) {
  video_store(character);
  video_store(static_cast<uint8_t>(attribute));
}

void write_text(const char* text, int attribute) {
  if (text == nullptr) return;
  // Past the last cell of the screen there is nothing more to write.
  for (const char* p = text; *p != '\0' && video_cursor < platform::kScreenBytes; ++p) {
    video_cell(static_cast<uint8_t>(*p), attribute);
  }
}

void repeat_cell(uint8_t character, int attribute, int count) {
  for (int i = 0; i < count && video_cursor < platform::kScreenBytes; ++i) video_cell(character, attribute);
}

}  // namespace

void text_screen_init() {
  // Forgets open windows without restoring what they covered.
  window_top = -1;
  video_mode = platform::bios_video_mode();
  // Mode 7 is the monochrome text mode, whose memory starts at segment B000 instead of B800.
  video_segment = video_mode == 7 ? 0xB000 : 0xB800;
  video_cursor = 0;
}

// Background goes in the high four bits and foreground in the low four: 7 on 1 gives 23, or 0x17.
int make_attribute(int foreground, int background) { return background * 16 + foreground; }

void set_cursor_shape(int shape) { platform::con_cursor_shape(shape); }

void point_video(int column, int row) {
  if (row < 1 || row > platform::kScreenRows || column < 1 || column > platform::kScreenColumns) {
    video_cursor = 0;
  } else {
    // A row takes 160 bytes, 80 cells of two: row 2, column 3 gives 160 + 4 = 164.
    video_cursor = (row - 1) * 160 + (column - 1) * 2;
  }
}

void write_centred(int row, int left, int right, int attribute, const char* text) {
  if (text == nullptr) return;
  const int length = static_cast<int>(std::strlen(text));
  // Half the free space goes to the left, rounded down: 10 characters between columns 1 and 80
  // start at 1 + 70 / 2 = 36. A text wider than the field starts left of it.
  point_video(left + (right - left + 1 - length) / 2, row);
  write_text(text, attribute);
}

void write_at(int row, int column, int attribute, const char* text) {
  point_video(column, row);
  write_text(text, attribute);
}

void fill_area(int row, int column, int rows, int columns, int attribute, char character) {
  for (int r = 0; r < rows; ++r) {
    // Each row is pointed at afresh, because the cursor otherwise stands just behind the previous
    // row's last cell.
    point_video(column, row + r);
    repeat_cell(static_cast<uint8_t>(character), attribute, columns);
  }
}

void put_cell(int row, int column, int attribute, char character) {
  point_video(column, row);
  video_cell(static_cast<uint8_t>(character), attribute);
}

void draw_box(int row, int column, int rows, int columns, int fill_attribute, int frame_attribute, int style) {
  // A box needs at least one cell; smaller ones (one row or column) draw their corners over
  // each other and have no interior.
  if (rows < 1 || columns < 1) return;
  // Compared before the range check below, so an out-of-range style keeps its own frame attribute
  // and gets the double line.
  if (style == kStyleBlankInFill) frame_attribute = fill_attribute;
  if (style < 0 || style >= kFrameStyles) style = 0;
  const uint8_t* c = frame_styles[style];
  const int last_row = row + rows - 1;
  const int last_column = column + columns - 1;

  point_video(column, row);
  video_cell(c[0], frame_attribute);
  // The corners take two columns; with one or two columns the count is 0 or less and repeat_cell
  // writes nothing.
  repeat_cell(c[1], frame_attribute, columns - 2);
  point_video(last_column, row);
  video_cell(c[2], frame_attribute);
  for (int i = 1; i <= rows - 2; ++i) {
    point_video(column, row + i);
    video_cell(c[3], frame_attribute);
    point_video(last_column, row + i);
    video_cell(c[4], frame_attribute);
  }
  point_video(column, last_row);
  video_cell(c[5], frame_attribute);
  repeat_cell(c[6], frame_attribute, columns - 2);
  point_video(last_column, last_row);
  video_cell(c[7], frame_attribute);

  if (rows > 2 && columns > 2) fill_area(row + 1, column + 1, rows - 2, columns - 2, fill_attribute, ' ');
}

void open_window(int row, int column, int rows, int columns, int fill_attribute, int frame_attribute, int style) {
  // With ten windows open the call does nothing, and the window on top stays current.
  if (window_top >= kWindowStackSize - 1) return;
  const platform::TextInfo state = platform::con_gettextinfo();
  // Without memory for the screen under it the window is not opened at all, so that its
  // close_window cannot restore a screen it never saved.
  std::unique_ptr<uint8_t[]> saved(new (std::nothrow) uint8_t[state.screenheight * state.screenwidth * 2]);
  if (!saved) return;
  ++window_top;
  WindowEntry& entry = window_stack[window_top];
  entry.saved_console = state;
  // Must come before con_window and draw_box, which change the window and overwrite the cells.
  // Only the current window's area is copied, into a buffer sized for the full screen, so it fits
  // whatever the window.
  platform::con_gettext(state.winleft, state.wintop, state.winright, state.winbottom, saved.get());
  entry.saved_screen = std::move(saved);
  entry.frame_style = style;
  entry.frame_attribute = frame_attribute;
  // con_window takes left, top, right, bottom, so columns come before rows, and both ends are
  // inclusive: column 1 with 80 columns ends at 80.
  platform::con_window(column, row, column + columns - 1, row + rows - 1);
  draw_box(row, column, rows, columns, fill_attribute, frame_attribute, style);
}

void close_window() {
  if (window_top < 0) return;
  WindowEntry& entry = window_stack[window_top];
  const platform::TextInfo& s = entry.saved_console;
  // The outer window has to be current again before the cursor is set, since cursor positions
  // count from the window's corner.
  platform::con_window(s.winleft, s.wintop, s.winright, s.winbottom);
  platform::con_textattr(s.attribute);
  platform::con_puttext(s.winleft, s.wintop, s.winright, s.winbottom, entry.saved_screen.get());
  // Frees the copy now rather than when the slot is next used.
  entry.saved_screen.reset();
  platform::con_gotoxy(s.curx, s.cury);
  --window_top;
}

void window_title(int alignment, const char* text, int attribute, int bottom) {
  if (text == nullptr) return;
  const platform::TextInfo w = platform::con_gettextinfo();
  // The title is written over the frame row at the window's edge, so it has to follow the drawing
  // of the box.
  const int row = bottom == 0 ? w.wintop : w.winbottom;
  const int length = static_cast<int>(std::strlen(text));
  if (alignment == 0) {
    write_at(row, w.winleft, attribute, text);
  } else if (alignment == 1) {
    // Right-aligned: the text ends on the window's right column.
    write_at(row, w.winright - length + 1, attribute, text);
  } else {
    write_centred(row, w.winleft, w.winright, attribute, text);
  }
}

// Takes the row first, while con_gotoxy takes the column first.
void goto_row_col(int row, int column) { platform::con_gotoxy(column, row); }

void get_row_col(int* row, int* column) {
  // Either pointer may be null when that coordinate is not wanted.
  if (row != nullptr) *row = platform::con_wherey();
  if (column != nullptr) *column = platform::con_wherex();
}
