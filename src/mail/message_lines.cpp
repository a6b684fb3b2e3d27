/*
 * Changes message lines in memory and matches a typed name to an account. Removing and adding
 * shift whole line buffers and return the new last index, or leave the lines alone when the index
 * is out of range. Replacing builds the new line aside and reports whether it was replaced, cut or
 * not found.
 */
#include "mail/message_lines.h"

#include <cstring>

#include "config/settings.h"
#include "config/text.h"
#include "modem/session_io.h"

namespace {

constexpr int cut_width = 69;  // a replacement that reaches this drops the rest of the line
constexpr int answer_words = 64;

}  // namespace

// Reads at most 4 leading digits, so the number cannot overflow: "12a" gives 12, "" gives 0.
int parse_line_number(const char* text) {
  int number = 0;
  for (int i = 0; i < 4 && text[i] >= '0' && text[i] <= '9'; ++i) number = number * 10 + (text[i] - '0');
  return number;
}

int remove_message_line(char (*lines)[msg_line_size], int last, int index) {
  if (last >= msg_line_count) last = msg_line_count - 1;
  if (index < 0 || index > last) return last;
  for (int i = index; i < last; ++i) std::memcpy(lines[i], lines[i + 1], msg_line_size);
  clear_buffer(msg_line_size, lines[last]);
  return last - 1;
}

int add_message_line(char (*lines)[msg_line_size], int last, int index, const char* text) {
  if (last >= msg_line_count - 1 || index < 0 || index > last) return last;
  // Runs from the end down, as going up would copy one line over those that follow.
  for (int i = last; i > index; --i) std::memcpy(lines[i + 1], lines[i], msg_line_size);
  clear_buffer(msg_line_size, lines[index + 1]);
  copy_text(lines[index + 1], message_width + 1, text);
  return last + 1;
}

ReplaceResult replace_in_line(char* line, const char* search, const char* replacement) {
  const char* found = search[0] != '\0' ? std::strstr(line, search) : nullptr;
  if (found == nullptr) return ReplaceResult::not_found;
  char result[msg_line_size * 2 + 64] = {};
  const std::size_t before = static_cast<std::size_t>(found - line);
  std::memcpy(result, line, before);
  append_text(result, replacement);
  // 40 characters kept plus a replacement of 30 make 70, which is cut to 69 and loses the old
  // tail.
  if (std::strlen(result) >= static_cast<std::size_t>(cut_width)) {
    result[cut_width] = '\0';
    copy_text(line, msg_line_size, result);
    return ReplaceResult::replaced_cut;
  }
  // found points into line, so line may be overwritten only after its tail has been copied.
  append_text(result, found + std::strlen(search));
  result[message_width] = '\0';
  copy_text(line, msg_line_size, result);
  return ReplaceResult::replaced;
}

int match_recipient(const char* answer, char* first, char* last) {
  // Word buffers as long as any answer, so that a long word is seen whole and cannot match a
  // name that is only its beginning.
  char first_word[answer_words] = {};
  char last_word[answer_words] = {};
  int next = next_word(first_word, sizeof first_word, answer, 0);
  next_word(last_word, sizeof last_word, answer, next);
  copy_text(first, 16, first_word);
  copy_text(last, 31, last_word);
  if (first_word[0] == '\0') return -2;
  int found = -1;
  for (int i = 0; i < settings.user_count && i < max_users; ++i) {
    const UserAccount& user = settings.users[static_cast<std::size_t>(i)];
    // The search does not stop at a match, so of two accounts with the same name the later one is
    // returned.
    if (equal_nocase(first_word, user.first_name) && equal_nocase(last_word, user.last_name)) found = i;
  }
  return found;
}
