// Fixed-buffer text helpers shared by the whole host. Every copy is bounded by the destination's
// capacity and always terminated.
#pragma once

#include <cstddef>

// Sets the first count bytes of a buffer to 0.
void clear_buffer(std::size_t count, char* buffer);

// Turns every CR and LF among the first length + 1 bytes of a text into terminators.
void strip_line_ends(std::size_t length, char* text);

// Copies src into dst (capacity bytes, terminator included), cutting what does not fit.
// Returns the number of characters copied.
std::size_t copy_text(char* dst, std::size_t capacity, const char* src);

// Appends src to the text in dst without passing capacity. Returns the new length.
std::size_t append_text(char* dst, std::size_t capacity, const char* src);

template <std::size_t N>
std::size_t copy_text(char (&dst)[N], const char* src) {
  return copy_text(dst, N, src);
}
template <std::size_t N>
std::size_t append_text(char (&dst)[N], const char* src) {
  return append_text(dst, N, src);
}

// ASCII-only case helpers (the host's names and keywords are ASCII).
char upper_char(char c);
bool equal_nocase(const char* a, const char* b);
bool starts_with_nocase(const char* text, const char* prefix);
void upcase_in_place(char* text);
