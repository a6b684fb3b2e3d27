// The line editor shared by message entry and the operator chat, as a machine fed one character
// at a time. It knows nothing of the line or the keyboard: every echo goes through an EditorSink,
// so the same code runs against the session and against a recording sink.
#pragma once

#include <cstddef>

#include "config/session_state.h"

// Moves the word being typed at the end of a full line to the start of next (capacity next_size).
// A word ends at a blank or an ASCII punctuation character other than the apostrophe; only the
// last 20 positions of the line are searched. The line keeps its break character. Returns the
// number of characters moved (0 when the last character is a break or no break was found, so the
// line is cut where it is).
int wrap_last_word(char* line, char* next, std::size_t next_size = msg_line_size);

// True for the characters that end a word when a line wraps.
bool is_wrap_break(char c);

// Where the editor's echo goes. Columns count from 0 at the first text column of the current line.
class EditorSink {
 public:
  virtual ~EditorSink() = default;
  virtual void text(const char* s) = 0;               // to both screens (prompts, a carried word)
  virtual void line_end() = 0;                        // one line end on both screens
  virtual void mark_line_start() = 0;                 // the local cursor is at column 0 now
  virtual void local_put(int column, char c) = 0;     // local screen: c at column, cursor after it
  virtual void local_cursor(int column) = 0;          // local screen: cursor to column
  virtual void remote_byte(char c) = 0;               // one byte to the caller (none in local calls)
};

enum class EditorMode { message, chat };

enum class EditorStep { typing, line_done, finished };

class LineEditor {
 public:
  // lines: line_count buffers of line_size bytes. Message mode fills them in order (line_count
  // lines at most) and writes a "%2d[" prompt before each; chat mode uses the first two alternately.
  LineEditor(EditorSink& sink, char (*lines)[msg_line_size], int line_count, int width, EditorMode mode);

  // Writes the start of the current line: its prompt (message mode) and any carried word.
  void start_line();
  // Takes one character (carriage return, backspace or DEL, or printable; everything else is
  // ignored).
  EditorStep feed(int ch);
  // The result once finished: the index of the last line in use (-1 for none).
  int result() const { return result_; }
  int current_line() const { return current_; }

 private:
  char* line() { return lines_[current_]; }
  void erase_last();
  EditorStep complete_line(bool entered);

  EditorSink& sink_;
  char (*lines_)[msg_line_size];
  int line_count_;
  int width_;
  EditorMode mode_;
  int current_ = 0;
  int length_ = 0;
  int result_ = -1;
};
