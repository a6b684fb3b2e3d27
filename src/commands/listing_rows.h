// The rows of the directory listing: up to five sub-directory names or three files with their
// sizes to a row, laid out on the caller's 8-column tab stops.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int directories_per_row = 5;
constexpr int files_per_row = 3;

// Appends the name as the entry at position (0 to 4) of a sub-directory row: each of the first four
// is followed by a tab, and by a second one when the name is shorter than 8 characters.
void add_directory_name(char* row, std::size_t capacity, const char* name, int position);

// Appends a file as the entry at position (0 to 2) of a file row: the name padded to 12 columns (a
// tab and four blanks after a name shorter than 8), two blanks, the size (one more blank after a
// single digit), and a tab after the first and second entry.
void add_file_entry(char* row, std::size_t capacity, const char* name, uint32_t size, int position);
