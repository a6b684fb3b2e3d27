// An editor sink that keeps what the caller receives and a model of the local screen's line.
#pragma once

#include <string>
#include <vector>

#include "editor/line_editor.h"

class RecordingSink final : public EditorSink {
 public:
  void text(const char* s) override {
    remote += s;
    if (!marked_) return;  // a prompt, written before the line's first column
    for (const char* p = s; *p != '\0'; ++p) local_put(cursor, *p);
  }
  void line_end() override {
    remote += "\r\n";
    local_lines.push_back(shown());
    screen_.clear();
    marked_ = false;
  }
  void mark_line_start() override {
    marked_ = true;
    screen_.clear();
    cursor = 0;
  }
  void local_put(int column, char c) override {
    if (screen_.size() < static_cast<std::size_t>(column) + 1) screen_.resize(column + 1, ' ');
    screen_[static_cast<std::size_t>(column)] = c;
    cursor = column + 1;
  }
  void local_cursor(int column) override { cursor = column; }
  void remote_byte(char c) override { remote += c; }

  // The local text of the current line (after its prompt), trailing blanks cut.
  std::string shown() const {
    std::string s = screen_;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  std::string remote;                    // every byte the caller received
  std::vector<std::string> local_lines;  // the finished lines as the local screen shows them
  int cursor = 0;

 private:
  bool marked_ = false;
  std::string screen_;
};
