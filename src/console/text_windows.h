// Text windows on the local screen: centred and positioned text straight into screen memory,
// framed boxes and a stack of console windows that restore what they covered.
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
