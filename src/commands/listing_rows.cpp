/*
 * Each call appends one entry to a row, so the row must start empty and the positions must rise
 * from 0. The last position gets no trailing tab.
 */
#include "commands/listing_rows.h"

#include <cstdio>
#include <cstring>

#include "config/text.h"

namespace {

constexpr std::size_t short_name = 8;
constexpr std::size_t name_columns = 12;

}  // namespace

void add_directory_name(char* row, std::size_t capacity, const char* name, int position) {
  append_text(row, capacity, name);
  if (position >= directories_per_row - 1) return;
  append_text(row, capacity, "\t");
  if (std::strlen(name) < short_name) append_text(row, capacity, "\t");
}

void add_file_entry(char* row, std::size_t capacity, const char* name, uint32_t size, int position) {
  append_text(row, capacity, name);
  const std::size_t length = std::strlen(name);
  if (length < short_name) {
    // From a tab stop, a 5-character name is carried by the tab to column 8 and by the blanks to
    // 12, where longer names are padded too.
    append_text(row, capacity, "\t    ");
  } else {
    for (std::size_t i = length; i < name_columns; ++i) append_text(row, capacity, " ");
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "  %lu", static_cast<unsigned long>(size));
  append_text(row, capacity, digits);
  if (size < 10) append_text(row, capacity, " ");
  if (position < files_per_row - 1) append_text(row, capacity, "\t");
}
