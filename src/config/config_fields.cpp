/*
 * Reads configuration lines and cuts values out of them for the configuration reader. The
 * functions share no state except session.error_text, which read_config_line writes at the end of
 * the file; they work in buffers the caller owns.
 */
#include "config/config_fields.h"

#include <cstring>

#include "config/session_state.h"
#include "config/text.h"

int read_config_line(std::FILE* file, char* line) {
  for (;;) {
    clear_buffer(config_line_size, line);
    if (std::fgets(line, config_line_size, file) == nullptr) {
      copy_text(session.error_text, "Fatal File Error!\n\n");
      return 1;
    }
    if (line[0] != '#') return 0;
  }
}

void extract_string_value(char* line, int capacity, int column) {
  int length = static_cast<int>(std::strlen(line));
  // A column beyond the text is pulled back to its end, so the search and the move below stay
  // inside the string and the value comes out empty.
  if (column > length) column = length;
  char* hash = std::strchr(line + column, '#');
  if (hash != nullptr) {
    *hash = '\0';
    length = static_cast<int>(hash - line);
  }
  while (length > column) {
    char c = line[length - 1];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    line[--length] = '\0';
  }
  int value_length = length - column;
  if (value_length > capacity - 2) value_length = capacity - 2;
  if (value_length < 0) value_length = 0;
  std::memmove(line, line + column, static_cast<std::size_t>(value_length));
  line[value_length] = '\0';
}

int extract_field(int position, const char* line, char* dest, int max_length, int blanks_separate) {
  if (position < 0) return -1;
  const int length = static_cast<int>(std::strlen(line));
  int stored = 0;
  for (;;) {
    if (position >= length) return -1;
    const char c = line[position];
    if (c == '#' || c == '\r' || c == '\n') return -1;
    ++position;
    if (c == ',' || (c == ' ' && blanks_separate == 1)) return position;
    dest[stored++] = c;
    // A full field returns without looking at what follows: "ABC,D" with max_length 3 returns 3,
    // the index of the comma, not 4.
    if (stored >= max_length) return position;
  }
}

long config_number(const char* text) {
  constexpr long limit = 1000000000L;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Once value reaches limit, further digits are passed over: 12345678901 stops growing at
    // 1234567890 and is then cut to 1000000000.
    if (value < limit) value = value * 10 + (*text - '0');
  }
  if (value > limit) value = limit;
  return negative ? -value : value;
}
