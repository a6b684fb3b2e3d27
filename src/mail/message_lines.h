// The changes the edit menu makes to the lines of a message, and the lookup of a recipient, as
// plain functions on their buffers.
#pragma once

#include "config/session_state.h"

constexpr int message_width = 70;

// Stands above the 70 text columns of lines shown behind their "%2d[" prefix.
constexpr const char* message_ruler =
    "  [....+....|....+....|....+....|....+....|....+....|....+....|....+....|]";

// The line number typed as an answer (leading digits; 0 when there are none).
int parse_line_number(const char* text);

// Removes line index (0-based) of lines 0 to last; the lines behind it move up and the freed last
// line is cleared. Returns the new last.
int remove_message_line(char (*lines)[msg_line_size], int last, int index);

// Puts text (cut to message_width) after line index (0-based) of lines 0 to last; the lines behind
// move down. The caller makes sure that last is below msg_line_count - 1. Returns the new last.
int add_message_line(char (*lines)[msg_line_size], int last, int index, const char* text);

enum class ReplaceResult { not_found, replaced_cut, replaced };

// Replaces the first occurrence of search (case counts) in line with replacement. When the text
// before it and the replacement reach 69 characters the line becomes their first 69 characters
// (replaced_cut); otherwise before, replacement and after, cut to 70 characters (replaced).
ReplaceResult replace_in_line(char* line, const char* search, const char* replacement);

// Looks the answer to "Send message to :" up in users: the first word is the first name, the next
// the last name (one word serves as both). Words are runs of letters and digits. Fills first and
// last (16 and 31 bytes) with the words, cut to fit. Returns the index of the last account whose
// names match both words without regard to case, -1 when none does (a word longer than its field
// matches none), -2 when the answer holds no word.
int match_recipient(const char* answer, char* first, char* last);
