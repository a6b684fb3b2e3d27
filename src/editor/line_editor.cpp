/*
 * Turns typed characters into text in the line buffers and echoes them to two screens through the
 * sink. A character enters by feed; a line that is ended, or filled with another line to follow,
 * goes through complete_line, which picks the buffer to use next and sets length_ to 0. The caller
 * must then call start_line before feeding more, because a word moved by wrapping already waits in
 * that buffer and only start_line measures and echoes it.
 */
#include "editor/line_editor.h"

#include <cstdio>
#include <cstring>

#include "config/text.h"

namespace {

constexpr int wrap_search = 20;  // a word longer than this is cut where the line ends

}  // namespace

bool is_wrap_break(char c) {
  if (c == ' ') return true;
  // The apostrophe (39) lies inside the first range below, so it has to be let out first, or
  // "don't" could be split.
  if (c == '\'') return false;
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

int wrap_last_word(char* line, char* next, std::size_t next_size) {
  const int length = static_cast<int>(std::strlen(line));
  const int first = length > wrap_search ? length - wrap_search : 0;
  // Searches backwards for the nearest break. For "hello wor" the length is 9 and k stops at 5, so
  // 9 - 1 - 5 = 3 characters move and "hello " stays.
  for (int k = length - 1; k >= first; --k) {
    if (!is_wrap_break(line[k])) continue;
    const int moved = length - 1 - k;
    if (moved == 0) return 0;
    copy_text(next, next_size, line + k + 1);
    line[k + 1] = '\0';
    return moved;
  }
  return 0;
}

LineEditor::LineEditor(EditorSink& sink, char (*lines)[msg_line_size], int line_count, int width,
                       EditorMode mode)
    : sink_(sink), lines_(lines), line_count_(line_count), width_(width), mode_(mode) {
  // Keeps index width_ inside the buffer, where start_line writes the terminator.
  if (width_ > msg_line_size - 1) width_ = msg_line_size - 1;
  if (width_ < 1) width_ = 1;
  if (mode_ == EditorMode::chat) line_count_ = 2;
}

void LineEditor::start_line() {
  if (mode_ == EditorMode::message) {
    char prompt[16];
    std::snprintf(prompt, sizeof prompt, "%2d[", current_ + 1);
    sink_.text(prompt);
  }
  sink_.mark_line_start();
  line()[width_] = '\0';
  length_ = static_cast<int>(std::strlen(line()));
  if (length_ > 0) sink_.text(line());
}

void LineEditor::erase_last() {
  if (length_ > 0) {
    --length_;
    line()[length_] = '\0';
    sink_.remote_byte(8);
  }
  // Runs on an empty line too: the blank and backspace leave the remote cursor where it was.
  sink_.remote_byte(' ');
  sink_.remote_byte(8);
  sink_.local_put(length_, ' ');
  sink_.local_cursor(length_);
}

EditorStep LineEditor::complete_line(bool entered) {
  sink_.line_end();
  if (mode_ == EditorMode::chat) {
    if (entered) {
      // Enter in chat reuses the same buffer, emptied; a wrap switches to the other one, which
      // holds the carried word.
      clear_buffer(msg_line_size, line());
    } else {
      current_ = 1 - current_;
    }
    length_ = 0;
    return EditorStep::line_done;
  }
  // Only Enter gets here with 0: a wrapped line keeps at least its break character. On the first
  // line the result is -1.
  if (length_ == 0) {
    result_ = current_ - 1;
    return EditorStep::finished;
  }
  if (current_ >= line_count_ - 1) {
    result_ = current_;
    return EditorStep::finished;
  }
  ++current_;
  length_ = 0;
  return EditorStep::line_done;
}

EditorStep LineEditor::feed(int ch) {
  if (ch == 13) return complete_line(true);
  if (ch == 8 || ch == 0x7F) {  // BS, and DEL, which most terminals send for Backspace
    erase_last();
    return EditorStep::typing;
  }
  if (ch < 32 || ch > 126) return EditorStep::typing;
  const char c = static_cast<char>(ch);
  if (length_ >= width_) {
    // Only the last line of a message stays full: a new character replaces the last one.
    sink_.remote_byte(8);
    sink_.remote_byte(c);
    sink_.local_put(width_ - 1, c);
    sink_.local_cursor(width_ - 1);
    line()[width_ - 1] = c;
    return EditorStep::typing;
  }
  sink_.local_put(length_, c);
  sink_.remote_byte(c);
  line()[length_++] = c;
  line()[length_] = '\0';
  if (length_ < width_) return EditorStep::typing;

  const bool last_line = mode_ == EditorMode::message && current_ >= line_count_ - 1;
  if (last_line) {
    sink_.local_cursor(width_ - 1);
    return EditorStep::typing;
  }
  char* next = lines_[mode_ == EditorMode::chat ? 1 - current_ : current_ + 1];
  // Old text left here would be taken by start_line for a carried word when nothing is moved.
  clear_buffer(msg_line_size, next);
  const int moved = wrap_last_word(line(), next, msg_line_size);
  // wrap_last_word already shortened the buffer; take the characters off both screens.
  for (int i = 0; i < moved; ++i) {
    --length_;
    sink_.remote_byte(8);
    sink_.remote_byte(' ');
    sink_.remote_byte(8);
    sink_.local_put(length_, ' ');
    sink_.local_cursor(length_);
  }
  return complete_line(false);
}
