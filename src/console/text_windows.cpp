// Placeholder until the screen lands.
#include "console/text_windows.h"

#include "platform/video/conio.h"

void text_screen_init() {}
int make_attribute(int foreground, int background) { return background * 16 + foreground; }
void set_cursor_shape(int shape) { platform::con_cursor_shape(shape); }
void write_centred(int, int, int, int, const char*) {}
void write_at(int, int, int, const char*) {}
void fill_area(int, int, int, int, int, char) {}
void put_cell(int, int, int, char) {}
void draw_box(int, int, int, int, int, int, int) {}
void open_window(int, int, int, int, int, int, int) {}
void close_window() {}
void window_title(int, const char*, int, int) {}
void goto_row_col(int, int) {}
void get_row_col(int* row, int* column) { *row = 1; *column = 1; }
