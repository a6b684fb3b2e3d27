// Pieces of a configuration line: the line reader and the value forms.
#pragma once

#include <cstdio>

constexpr int config_line_size = 76;  // at most 75 characters per read, and the terminator

// Clears line and reads lines until one does not begin with "#". Returns 0 with that line (its
// line feed kept), or 1 at end of file, having written "Fatal File Error!\n\n" into error_text.
int read_config_line(std::FILE* file, char* line);

// Turns the line into a modem-string value: cut at the first "#", trailing blanks, tabs and line
// ends removed (down to column at most), the part from column on moved to the start of the line,
// and at most capacity - 2 characters kept so that a carriage return and the terminator still fit
// in a field of that capacity.
void extract_string_value(char* line, int capacity, int column);

// Reads one field from position into dest (which the caller cleared), at most max_length
// characters, no terminator written. Fields end at a comma, or at a blank when blanks_separate is
// 1. Returns the position after the field, or -1 when the line has ended ("#", CR, LF or its end).
int extract_field(int position, const char* line, char* dest, int max_length, int blanks_separate);

// The decimal value of text as a configuration number: leading blanks skipped, an optional sign,
// digits up to the first non-digit; no digits gives 0. Values beyond the range of a level or a
// port saturate instead of wrapping.
long config_number(const char* text);
