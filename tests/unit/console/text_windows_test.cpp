/*
 * Drives the drawing and window functions against an emulated 80 by 25 text screen, then reads
 * characters, attributes and cursor state back to compare. Rows and columns count from 1, and a
 * cell takes two bytes of video memory. Direct writes name absolute screen cells and leave the
 * cursor alone, while console calls work relative to the current window. Opening a window keeps
 * the screen and console state for close_window to put back, with window_top as the index of the
 * newest one and -1 for none.
 */
#include "console/text_windows.h"

#include <cstring>
#include <string>

#include "video/screen_fixture.h"

using TextWindows = ScreenTest;

namespace {

// The column where a text starts on a row (first cell that is not blank), 0 for none.
int first_column(int r) {
  const std::string text = platform::screen_row_text(r);
  const auto pos = text.find_first_not_of(' ');
  // The string index counts from 0 and screen columns from 1, which leaves 0 free to mean a blank
  // row.
  return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

}  // namespace

TEST_F(TextWindows, MakeAttribute) {
  EXPECT_EQ(make_attribute(7, 0), 7);
  // The background goes in the high four bits: 1 * 16 + 14 = 30 = 0x1E.
  EXPECT_EQ(make_attribute(14, 1), 0x1E);
  EXPECT_EQ(make_attribute(0, 7), 0x70);
}

TEST_F(TextWindows, InitChoosesTheColourScreen) {
  // A stale index is planted first, so the -1 below can only come from the initialisation.
  window_top = 3;
  text_screen_init();
  EXPECT_EQ(window_top, -1);
  EXPECT_EQ(video_mode, 3);
  EXPECT_EQ(video_segment, 0xB800);
}

TEST_F(TextWindows, WriteCentredPositions) {
  struct Case {
    int left, right;
    const char* text;
    int column;
  };
  // The columns follow left + (width - length) / 2, with the half dropped. For 15 characters in 1
  // to 80 that is 1 + 65 / 2 = 33; for "ABCD" in 10 to 11 it is 10 + (2 - 4) / 2 = 9.
  const Case cases[] = {
      {1, 80, "Initializing...", 33},       // 15 characters
      {1, 80, " Pelicove - V3.31 ", 32},    // 18
      {1, 80, "Chat Mode <ENABLED> ", 31},  // 20
      {1, 80, "Waiting for Ring", 33},      // 16
      {1, 80, "X", 40},
      {10, 69, " XModem / XModem CRC Download ", 25},
      {10, 11, "ABCD", 9},   // longer than the span: starts left of left
      {1, 80, "", 0},
  };
  int r = 1;
  for (const Case& c : cases) {
    write_centred(r, c.left, c.right, 7, c.text);
    std::string expected(80, ' ');
    // Column 0 marks the empty text; without the test, column - 1 would turn into a huge position
    // and replace would throw.
    if (c.column > 0) expected.replace(c.column - 1, std::strlen(c.text), c.text);
    EXPECT_EQ(platform::screen_row_text(r, false), expected) << c.text;
    ++r;
  }
}

TEST_F(TextWindows, TextStartingLeftOfColumnOneGoesToTheTopLeftCell) {
  const std::string long_text(90, 'L');  // (80 - 90) / 2 = -5: start at column -4
  write_centred(12, 1, 80, 0x1F, long_text.c_str());
  EXPECT_EQ(row(12), "");
  // The text is moved as a whole to the top-left cell rather than clipped: 80 letters fill row 1
  // and the other 10 run on into row 2, so column 11 there keeps its old attribute.
  EXPECT_EQ(row(1), std::string(80, 'L'));
  EXPECT_EQ(row(2), std::string(10, 'L'));
  EXPECT_EQ(attr_at(2, 10), 0x1F);
  EXPECT_EQ(attr_at(2, 11), 0x07);
}

TEST_F(TextWindows, OutOfScreenPositionsFallBackToTheTopLeftCell) {
  struct Case {
    int r, c;
  };
  for (const Case& p : {Case{0, 5}, Case{26, 5}, Case{5, 0}, Case{5, 81}, Case{-3, -3}, Case{1000, 1000}}) {
    // Each call starts from a cleared screen, otherwise the "Hi" of the previous position would
    // satisfy the check.
    platform::video_clear_memory();
    write_at(p.r, p.c, 0x4E, "Hi");
    EXPECT_EQ(row(1), "Hi") << p.r << "," << p.c;
    EXPECT_EQ(attr_at(1, 2), 0x4E);
    platform::video_clear_memory();
    put_cell(p.r, p.c, 0x4E, '*');
    EXPECT_EQ(char_at(1, 1), '*');
  }
  point_video(80, 25);
  // The last cell lies at 24 * 160 + 79 * 2 = 3998. Column 81 is refused and gives offset 0, the
  // top-left cell, instead of an address past the screen.
  EXPECT_EQ(video_cursor, 3998);
  point_video(81, 25);
  EXPECT_EQ(video_cursor, 0);
}

TEST_F(TextWindows, TextRunsOnIntoTheNextRowAndStopsAtTheEndOfTheScreen) {
  write_at(3, 78, 7, "ABCDE");
  EXPECT_EQ(row(3), std::string(77, ' ') + "ABC");
  EXPECT_EQ(row(4), "DE");
  const std::string before = snapshot();
  write_at(25, 79, 7, "WXYZ");  // two cells fit, the rest has no screen to go to
  EXPECT_EQ(row(25), std::string(78, ' ') + "WX");
  // Offset 3996 is row 25, column 79 (24 * 160 + 78 * 2), so nothing ahead of the two written
  // cells may change; a write that wrapped to the top would show here.
  EXPECT_EQ(snapshot().substr(0, 3996), before.substr(0, 3996));
  // On row 25 only columns 75 to 80 exist, so 6 of the 20 cells are drawn. The two rows below the
  // screen each start again at row 1, column 1 and cover the same 20 cells.
  fill_area(25, 75, 3, 20, 0x70, '#');  // rows 26 and 27 fall back to the top-left cell
  EXPECT_EQ(row(25), std::string(74, ' ') + std::string(6, '#'));
  EXPECT_EQ(row(1), std::string(20, '#'));
}

TEST_F(TextWindows, FillAreaAndPutCell) {
  fill_area(11, 1, 14, 80, 0x07, ' ');
  // The arguments are row, column, number of rows, number of columns: this covers rows 5 to 6 and
  // columns 10 to 12, and column 13 must keep its attribute.
  fill_area(5, 10, 2, 3, 0x1E, 'x');
  EXPECT_EQ(row(5), std::string(9, ' ') + "xxx");
  EXPECT_EQ(row(6), std::string(9, ' ') + "xxx");
  EXPECT_EQ(row(7), "");
  EXPECT_EQ(attr_at(6, 12), 0x1E);
  EXPECT_EQ(attr_at(6, 13), 0x07);
  put_cell(7, 7, 0x70, '\xDB');
  // 0xDB is negative where char is signed, so this also checks that the value comes back without
  // sign extension.
  EXPECT_EQ(char_at(7, 7), 0xDB);
  EXPECT_EQ(attr_at(7, 7), 0x70);
  // A size of zero in either direction draws nothing.
  fill_area(1, 1, 0, 5, 7, 'z');
  fill_area(1, 1, 5, 0, 7, 'z');
  EXPECT_EQ(row(1), "");
}

TEST_F(TextWindows, EachFrameStyleDrawsItsCharacters) {
  // Each entry lists top left, top, top right, left, right, bottom left, bottom, bottom right.
  // Opposite sides need their own places because style 6 uses different characters for left and
  // right and for top and bottom.
  const uint8_t expected[12][8] = {
      {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
      {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}, {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},
      {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB}, {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB},
      {0xDB, 0xDF, 0xDB, 0xDD, 0xDE, 0xDB, 0xDC, 0xDB}, {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},
      {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1}, {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
      {0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A}, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
  };
  for (int style = 0; style < 12; ++style) {
    // Refilled for each style, so that cells a box fails to draw, or draws outside its area,
    // differ from what is expected.
    fill_pattern();
    const int top = 5, left = 10, rows = 4, columns = 6, fill = 0x1E, frame = 0x4F;
    draw_box(top, left, rows, columns, fill, frame, style);
    const uint8_t* c = expected[style];
    // Styles 1 and 11 both draw blanks; they differ in that the border of style 11 takes the fill
    // attribute and so merges with the inside.
    const int frame_attr = style == 11 ? fill : frame;
    auto cell = [&](int r, int col, uint8_t ch, int attr) {
      EXPECT_EQ(char_at(r, col), ch) << "style " << style << " at " << r << "," << col;
      EXPECT_EQ(attr_at(r, col), attr) << "style " << style << " at " << r << "," << col;
    };
    cell(5, 10, c[0], frame_attr);
    for (int col = 11; col <= 14; ++col) cell(5, col, c[1], frame_attr);
    cell(5, 15, c[2], frame_attr);
    for (int r = 6; r <= 7; ++r) {
      cell(r, 10, c[3], frame_attr);
      cell(r, 15, c[4], frame_attr);
      for (int col = 11; col <= 14; ++col) cell(r, col, ' ', fill);
    }
    cell(8, 10, c[5], frame_attr);
    for (int col = 11; col <= 14; ++col) cell(8, col, c[6], frame_attr);
    cell(8, 15, c[7], frame_attr);
    // Nothing around the box changed.
    EXPECT_EQ(char_at(4, 10), 'A' + (4 * 7 + 10) % 26);
    // One column right of the box: (5 * 7 + 16) % 26 = 25, so the pattern's 'Z' must still be
    // there.
    EXPECT_EQ(char_at(5, 16), 'A' + (5 * 7 + 16) % 26);
    EXPECT_EQ(char_at(9, 15), 'A' + (9 * 7 + 15) % 26);
    EXPECT_EQ(char_at(6, 9), 'A' + (6 * 7 + 9) % 26);
  }
}

TEST_F(TextWindows, StyleOutOfRangeDrawsDoubleLines) {
  // -1 and 12 lie directly outside the valid styles 0 to 11.
  for (int style : {-1, 12, 99}) {
    draw_box(1, 1, 3, 3, 7, 7, style);
    EXPECT_EQ(char_at(1, 1), 0xC9);
    EXPECT_EQ(char_at(3, 3), 0xBC);
    platform::video_clear_memory();
  }
}

TEST_F(TextWindows, SmallBoxesStayInsideTheirCells) {
  // All four corners fall on one cell, so the result depends on the drawing order: the bottom
  // right corner must come last.
  draw_box(10, 10, 1, 1, 7, 7, 0);
  EXPECT_EQ(char_at(10, 10), 0xBC);  // the last corner drawn
  EXPECT_EQ(row(9), "");
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(first_column(10), 10);
  EXPECT_EQ(row(10).size(), 10u);
  draw_box(12, 5, 2, 2, 7, 7, 2);
  EXPECT_EQ(row(12), "    \xDA\xBF");
  EXPECT_EQ(row(13), "    \xC0\xD9");
  const std::string before = snapshot();
  // A zero or negative size leaves the screen untouched.
  draw_box(15, 5, 0, 5, 7, 7, 0);
  draw_box(15, 5, 5, -1, 7, 7, 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(TextWindows, OpenAndCloseLeaveEverythingAsBefore) {
  fill_pattern();
  // The window is set before the cursor because the cursor position counts from the window's
  // corner. It is smaller than the screen, so restoring it can be told from resetting to full
  // size.
  platform::con_window(3, 2, 70, 20);
  platform::con_textattr(0x2A);
  platform::con_gotoxy(17, 9);
  const std::string screen = snapshot();

  // Ten rows from 5 and sixty columns from 10 give the corners (5, 10) and (14, 69).
  open_window(5, 10, 10, 60, 0x07, 0x0F, 0);
  EXPECT_EQ(window_top, 0);
  EXPECT_EQ(char_at(5, 10), 0xC9);
  EXPECT_EQ(char_at(14, 69), 0xBC);
  EXPECT_EQ(char_at(7, 20), ' ');
  platform::TextInfo inside = platform::con_gettextinfo();
  EXPECT_EQ(inside.winleft, 10);
  EXPECT_EQ(inside.wintop, 5);
  EXPECT_EQ(inside.winright, 69);
  EXPECT_EQ(inside.winbottom, 14);
  // Work inside the window: cursor moves, output, another attribute.
  goto_row_col(3, 18);
  platform::con_textattr(0x70);
  platform::con_puts("1234");
  window_title(2, " Title ", 0x07, 0);

  close_window();
  EXPECT_EQ(window_top, -1);
  EXPECT_EQ(snapshot(), screen);
  const platform::TextInfo after = platform::con_gettextinfo();
  EXPECT_EQ(after.winleft, 3);
  EXPECT_EQ(after.wintop, 2);
  EXPECT_EQ(after.winright, 70);
  EXPECT_EQ(after.winbottom, 20);
  EXPECT_EQ(after.attribute, 0x2A);
  EXPECT_EQ(after.curx, 17);
  EXPECT_EQ(after.cury, 9);
}

TEST_F(TextWindows, NestedWindowsCloseInTurn) {
  fill_pattern();
  platform::con_gotoxy(40, 12);
  const std::string screen0 = snapshot();
  open_window(1, 1, 25, 80, 7, 7, 2);  // over the whole screen, as the local shell does
  goto_row_col(2, 2);
  platform::con_puts("outer");
  const std::string screen1 = snapshot();
  // Taken after the output in the outer window, so closing the inner one must return to this
  // cursor position and not to the state at opening.
  const platform::TextInfo state1 = platform::con_gettextinfo();
  open_window(5, 5, 5, 20, 0x1F, 0x1F, 4);
  goto_row_col(2, 3);
  platform::con_puts("inner");
  close_window();
  EXPECT_EQ(snapshot(), screen1);
  const platform::TextInfo back1 = platform::con_gettextinfo();
  EXPECT_EQ(std::memcmp(&back1, &state1, sizeof back1), 0);
  close_window();
  EXPECT_EQ(snapshot(), screen0);
  EXPECT_EQ(platform::con_wherex(), 40);
  EXPECT_EQ(platform::con_wherey(), 12);
  close_window();  // nothing open: nothing to do
  EXPECT_EQ(window_top, -1);
  EXPECT_EQ(snapshot(), screen0);
}

TEST_F(TextWindows, TheEleventhWindowIsIgnored) {
  fill_pattern();
  const std::string screen0 = snapshot();
  std::string before_tenth;
  for (int i = 0; i < 10; ++i) {
    if (i == 9) before_tenth = snapshot();
    open_window(1, 1, 25, 80, 7, 7, i);
    EXPECT_EQ(window_top, i);
  }
  const std::string with_ten = snapshot();
  open_window(3, 3, 5, 5, 0x70, 0x70, 10);
  // Ten windows use the indexes 0 to 9; a further one leaves no record, so the next close takes
  // window_top from 9 to 8.
  EXPECT_EQ(window_top, 9);
  EXPECT_EQ(snapshot(), with_ten);  // not drawn either
  // Its close_window closes the tenth.
  close_window();
  EXPECT_EQ(window_top, 8);
  EXPECT_EQ(snapshot(), before_tenth);
  while (window_top >= 0) close_window();
  EXPECT_EQ(snapshot(), screen0);
}

TEST_F(TextWindows, WindowTitles) {
  open_window(5, 10, 10, 60, 7, 7, 0);
  window_title(2, " XModem / XModem CRC Download ", 7, 0);
  EXPECT_EQ(first_column(5), 10);
  // A title of 30 characters centred over columns 10 to 69 starts at 10 + (60 - 30) / 2 = 25,
  // which is index 24.
  EXPECT_EQ(row(5).substr(24, 30), " XModem / XModem CRC Download ");
  window_title(0, "L", 7, 1);
  EXPECT_EQ(char_at(14, 10), 'L');
  window_title(1, "RIGHT", 7, 1);
  EXPECT_EQ(row(14).substr(64, 5), "RIGHT");  // ends on the right column, 69
  EXPECT_EQ(row(14).size(), 69u);
}

TEST_F(TextWindows, RowAndColumnAreRelativeToTheWindow) {
  open_window(5, 10, 10, 60, 7, 7, 0);
  goto_row_col(6, 18);
  int r = 0, c = 0;
  get_row_col(&r, &c);
  EXPECT_EQ(r, 6);
  EXPECT_EQ(c, 18);
  platform::con_printf("%s", "Block NAK Received");
  // Window row 6 and column 18 mean screen row 5 + 5 = 10 and column 10 + 17 = 27, index 26.
  EXPECT_EQ(row(10).substr(26, 18), "Block NAK Received");
  goto_row_col(11, 1);  // outside the window: ignored
  get_row_col(&r, &c);
  EXPECT_EQ(r, 6);
  get_row_col(nullptr, nullptr);
}

TEST_F(TextWindows, DirectWritesDoNotMoveTheCursor) {
  // con_gotoxy takes the column first, unlike goto_row_col.
  platform::con_gotoxy(7, 8);
  write_centred(16, 1, 80, 7, "Initializing...");
  write_at(3, 3, 7, "x");
  fill_area(1, 1, 2, 2, 7, 'y');
  draw_box(10, 10, 3, 3, 7, 7, 0);
  EXPECT_EQ(platform::con_wherex(), 7);
  EXPECT_EQ(platform::con_wherey(), 8);
}

TEST_F(TextWindows, CursorShape) {
  // Starts as the opposite of the expected value, so a query that stores nothing fails the check.
  bool visible = true;
  set_cursor_shape(0);
  platform::con_cursor_state(nullptr, nullptr, &visible);
  EXPECT_FALSE(visible);
  set_cursor_shape(1);
  platform::con_cursor_state(nullptr, nullptr, &visible);
  EXPECT_TRUE(visible);
}
