/*
 * Drives the text console through its con_ calls and checks the cells, cursor and plain output
 * that result. Window, attribute and cursor carry over from one call to the next, so the order of
 * calls within a test matters. Cursor calls take column then row, counted from 1 inside the
 * current window, while row, char_at and attr_at use absolute screen positions with the row first.
 * The plain output tests give the console a temporary file, then inspect it while it is still
 * open.
 */
#include <cstdio>
#include <string>

#include "video/screen_fixture.h"

using namespace platform;

using ConioTest = ScreenTest;

TEST_F(ConioTest, CellLayoutIsRowTimes160PlusColumnTimes2) {
  con_window(1, 1, 80, 25);
  con_gotoxy(5, 3);
  con_textattr(0x1E);
  con_putch('Q');
  // Row 3 and column 5 become 2 and 4 counted from zero, so the character is at 320 + 8 = 328 and
  // its attribute at 329.
  EXPECT_EQ(video_peek(2 * 160 + 4 * 2), 'Q');
  EXPECT_EQ(video_peek(2 * 160 + 4 * 2 + 1), 0x1E);
  EXPECT_EQ(bios_video_mode(), 3);
}

TEST_F(ConioTest, OutputIsRelativeToTheWindowAndWrapsInsideIt) {
  con_window(11, 6, 15, 8);  // 5 columns, 3 rows
  EXPECT_EQ(con_wherex(), 1);
  EXPECT_EQ(con_wherey(), 1);
  con_puts("ABCDEFG");
  EXPECT_EQ(row(6), std::string(10, ' ') + "ABCDE");
  EXPECT_EQ(row(7), std::string(10, ' ') + "FG");
  EXPECT_EQ(con_wherex(), 3);
  EXPECT_EQ(con_wherey(), 2);
  // Nothing outside the window was touched.
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(char_at(6, 16), ' ');
}

TEST_F(ConioTest, ScrollsOnlyTheWindowBelowItsLastLine) {
  write_at(1, 1, 7, "header stays");
  con_window(1, 2, 80, 4);
  con_textattr(0x17);
  // Four lines in three rows force one scroll: "one" is lost and the others move up. Each \n also
  // returns to the left edge.
  con_puts("one\ntwo\nthree\nfour");
  EXPECT_EQ(row(1), "header stays");
  EXPECT_EQ(row(2), "two");
  EXPECT_EQ(row(3), "three");
  EXPECT_EQ(row(4), "four");
  EXPECT_EQ(attr_at(4, 80), 0x17);  // the new line is blank in the text attribute
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(con_wherey(), 3);
}

TEST_F(ConioTest, ControlCharacters) {
  con_puts("abc\rX");
  EXPECT_EQ(row(1), "Xbc");
  // The cursor is in column 2 after the X, so the first backspace reaches column 1 and the second
  // does nothing.
  con_puts("\b\bY");  // not past the left edge
  EXPECT_EQ(row(1), "Ybc");
  con_puts("\n\tT");
  EXPECT_EQ(row(2), "        T");
  con_gotoxy(3, 3);
  // A tab goes to the next stop, not eight columns on: from column 3 it reaches column 9, as it
  // does from column 1.
  con_puts("\tU");
  EXPECT_EQ(row(3), "        U");
  EXPECT_TRUE(video_take_changed());
  // Drops a bell that may already be pending, so the check below can only see the one from \a.
  video_take_bell();
  con_putch('\a');
  EXPECT_TRUE(video_take_bell());
  EXPECT_EQ(row(3), "        U");
}

TEST_F(ConioTest, GotoxyOutsideTheWindowIsIgnored) {
  con_window(10, 10, 19, 12);
  con_gotoxy(4, 2);
  // The window is 10 columns by 3 rows, so this and the next two calls each miss it by one.
  con_gotoxy(11, 1);
  con_gotoxy(1, 4);
  con_gotoxy(0, 1);
  EXPECT_EQ(con_wherex(), 4);
  EXPECT_EQ(con_wherey(), 2);
  int r = 0, c = 0;
  bool visible = false;
  con_cursor_state(&r, &c, &visible);
  // The cursor state is in screen positions: 10 + 2 - 1 = 11 for the row, 10 + 4 - 1 = 13 for the
  // column.
  EXPECT_EQ(r, 11);
  EXPECT_EQ(c, 13);
}

TEST_F(ConioTest, WindowOffTheScreenIsIgnored) {
  con_window(5, 5, 20, 10);
  // Each rectangle breaks one rule: left below 1, right past 80, bottom past 25, right before
  // left, bottom above top.
  for (auto [l, t, r, b] : {std::array{0, 1, 80, 25}, std::array{1, 1, 81, 25}, std::array{1, 1, 80, 26},
                            std::array{10, 1, 9, 25}, std::array{1, 10, 80, 9}}) {
    con_window(l, t, r, b);
  }
  const TextInfo info = con_gettextinfo();
  EXPECT_EQ(info.winleft, 5);
  EXPECT_EQ(info.wintop, 5);
  EXPECT_EQ(info.winright, 20);
  EXPECT_EQ(info.winbottom, 10);
}

TEST_F(ConioTest, ClrscrClearsOnlyTheWindowInTheAttribute) {
  fill_pattern();
  const std::string above = row(2);
  con_window(3, 3, 6, 4);
  con_textattr(0x70);
  // Moves off the home position, so that the final checks prove clearing brings the cursor back.
  con_gotoxy(2, 2);
  con_clrscr();
  EXPECT_EQ(row(2), above);
  EXPECT_EQ(char_at(3, 3), ' ');
  EXPECT_EQ(attr_at(4, 6), 0x70);
  EXPECT_NE(char_at(3, 7), ' ');
  EXPECT_NE(char_at(3, 2), ' ');
  EXPECT_EQ(con_wherex(), 1);
  EXPECT_EQ(con_wherey(), 1);
}

TEST_F(ConioTest, GettextAndPuttextCopyRectangles) {
  fill_pattern();
  // Three columns by two rows at two bytes a cell, stored row by row; the last cell is therefore
  // at bytes 10 and 11.
  uint8_t cells[3 * 2 * 2];
  con_gettext(78, 24, 80, 25, cells);
  EXPECT_EQ(cells[0], char_at(24, 78));
  EXPECT_EQ(cells[1], attr_at(24, 78));
  EXPECT_EQ(cells[10], char_at(25, 80));
  EXPECT_EQ(cells[11], attr_at(25, 80));
  con_puttext(1, 1, 3, 2, cells);
  EXPECT_EQ(char_at(1, 1), char_at(24, 78));
  EXPECT_EQ(attr_at(2, 3), attr_at(25, 80));
  // A rectangle reaching off the screen copies nothing.
  uint8_t untouched[4] = {9, 9, 9, 9};
  con_gettext(80, 25, 81, 25, untouched);
  EXPECT_EQ(untouched[0], 9);
  const std::string before = snapshot();
  con_puttext(0, 1, 1, 1, untouched);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ConioTest, PlainLinesGoToTheOutputWhenNotDrawn) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  con_set_plain_output(out);
  con_printf("Reset attempt #%d\tResponse:%s\n", 1, "\r\nOK\r\n");
  con_puts("\a\xC9\xCD\xBB caf\x82 ");
  con_printf("%s", "no line end");
  // Flushed at once, without a line end.
  std::rewind(out);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  // Carriage returns and the bell are left out, and the CP437 bytes arrive as UTF-8.
  EXPECT_EQ(std::string(text, n), "Reset attempt #1\tResponse:\nOK\n\n╔═╗ café no line end");
}

TEST_F(ConioTest, WithoutTheMirrorOnlyHostLinesAreWritten) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  con_set_plain_output(out);
  con_puts("Enter First Name : ");
  // The call returns the previous setting, hence true here and false when the mirror is turned
  // back on.
  EXPECT_TRUE(con_set_plain_mirror(false));
  con_puts("Ada Lovelace ada\nsecret mail\n");
  con_plain_line("ADA LOVELACE on at 2400");  // ends the line the console left open first
  con_plain_line("Off normally");
  EXPECT_FALSE(con_set_plain_mirror(true));
  con_puts("waiting\n");
  con_set_plain_echo(false);
  con_plain_line("not while the screen is drawn");
  con_set_plain_echo(true);
  std::rewind(out);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(text, n), "Enter First Name : \nADA LOVELACE on at 2400\nOff normally\nwaiting\n");
  EXPECT_EQ(row(2), "secret mail");  // the screen itself keeps everything
}

TEST_F(ConioTest, NoPlainLinesWhileTheScreenIsDrawn) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  con_set_plain_output(out);
  con_set_plain_echo(false);
  con_puts("drawn only\n");
  con_set_plain_echo(true);
  // Turning the echo back on must not replay what was drawn meanwhile, so the file position is
  // still 0.
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
  EXPECT_EQ(row(1), "drawn only");
}

TEST_F(ConioTest, LongFormattedTextIsNotCut) {
  con_window(1, 1, 80, 25);
  const std::string long_text(1000, 'x');
  con_printf("%s|", long_text.c_str());
  // 1001 characters fill 12 rows and 41 columns of the 13th.
  EXPECT_EQ(row(13), std::string(40, 'x') + "|");
}

TEST_F(ConioTest, CursorShape) {
  bool visible = true;
  con_cursor_shape(0);
  // Row and column may be null when only the visibility is wanted.
  con_cursor_state(nullptr, nullptr, &visible);
  EXPECT_FALSE(visible);
  con_cursor_shape(1);
  con_cursor_state(nullptr, nullptr, &visible);
  EXPECT_TRUE(visible);
}
