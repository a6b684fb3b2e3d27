// Output of a session to the local screen and the caller, and line input from both.
#pragma once

#include <cstdint>

enum EchoMode : int { echo_off = 0, echo_plain = 1, echo_masked = 2 };

// Writes the text locally and, unless the session is local, to the caller.
void print_text(const char* text);

// Writes count line ends ("\n" locally, "\r\n" to the caller), then BEL when bell is 1.
void new_lines(int count, int bell);

// Reads one line of at most size characters from the caller and the console together into buffer
// (size + 1 bytes). Returns 0 for a line (or after an operator chat begun with F1), -1 after
// timeout_ms without a key or when the carrier dropped.
int input_line(int size, char* buffer, int echo, int32_t timeout_ms);

// Reads one line from the console only (sessions begun at the console).
void input_local_line(int size, char* buffer, int echo);

// Copies the word (letters and digits) at or after start into word (capacity bytes, cut to fit)
// and returns where the next word begins, or 0 when there is none.
int next_word(char* word, int capacity, const char* text, int start);
