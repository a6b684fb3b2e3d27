// Text windows on the local screen: centred and positioned text straight into screen memory,
// framed boxes and a stack of console windows that restore what they covered.
//
// Positions are absolute (row and column from 1) except for goto_row_col and get_row_col, which
// are relative to the current console window. Direct writes start at one cell and go on byte after
// byte: a text that runs past column 80 continues on the next row, and one that would start off
// the screen starts at the top-left cell instead. They never move the console cursor.
#pragma once

#include <cstdint>

void text_screen_init();
int make_attribute(int foreground, int background);
void set_cursor_shape(int shape);
void write_centred(int row, int left, int right, int attribute, const char* text);
void write_at(int row, int column, int attribute, const char* text);
void fill_area(int row, int column, int rows, int columns, int attribute, char character);
void put_cell(int row, int column, int attribute, char character);
void draw_box(int row, int column, int rows, int columns, int fill_attribute, int frame_attribute, int style);
void open_window(int row, int column, int rows, int columns, int fill_attribute, int frame_attribute, int style);
void close_window();
void window_title(int alignment, const char* text, int attribute, int bottom);
void goto_row_col(int row, int column);
void get_row_col(int* row, int* column);

// Points video_cursor at a cell (the top-left cell when the place is off the screen).
void point_video(int column, int row);

constexpr int kWindowStackSize = 10;
constexpr int kFrameStyles = 12;
// The eight CP437 characters of a frame style: top-left, top, top-right, left, right,
// bottom-left, bottom, bottom-right.
extern const uint8_t frame_styles[kFrameStyles][8];

// Library state.
extern int video_mode;
extern int video_segment;
extern int video_cursor;  // byte offset in the text screen of the next byte written
extern int window_top;    // -1 when no window is open
