/*
 * Bounded copying and ASCII case handling on plain character buffers; appending is built on
 * copying, and the comparisons on upper_char.
 */
#include "config/text.h"

#include <cstring>

void clear_buffer(std::size_t count, char* buffer) { std::memset(buffer, 0, count); }

void strip_line_ends(std::size_t length, char* text) {
  // The bound is inclusive, so text must have length + 1 readable bytes.
  for (std::size_t i = 0; i <= length; ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = '\0';
  }
}

std::size_t copy_text(char* dst, std::size_t capacity, const char* src) {
  if (capacity == 0) return 0;
  std::size_t n = 0;
  // One byte stays reserved for the terminator: capacity 4 and "ABCDE" store "ABC" and return 3.
  while (n + 1 < capacity && src[n] != '\0') {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
  return n;
}

std::size_t append_text(char* dst, std::size_t capacity, const char* src) {
  std::size_t len = strnlen(dst, capacity);
  if (len >= capacity) return len;  // not terminated within capacity: leave it alone
  return len + copy_text(dst + len, capacity - len, src);
}

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Comparing before the end test makes texts of unequal length differ at the shorter one's
    // terminator.
    if (upper_char(*a) != upper_char(*b)) return false;
    if (*a == '\0') return true;
  }
}

bool starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (upper_char(*text) != upper_char(*prefix)) return false;
  }
  return true;
}

void upcase_in_place(char* text) {
  for (; *text != '\0'; ++text) *text = upper_char(*text);
}
