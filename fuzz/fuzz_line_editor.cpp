// Feeds arbitrary keystrokes to the line editor and the edit-menu changes, in message and chat
// mode, and checks that no line ever grows past its width or loses its terminator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "editor/line_editor.h"
#include "mail/message_lines.h"

namespace {

class NullSink final : public EditorSink {
 public:
  void text(const char*) override {}
  void line_end() override {}
  void mark_line_start() override {}
  void local_put(int column, char) override {
    if (column < 0 || column > 84) std::abort();
  }
  void local_cursor(int column) override {
    if (column < 0 || column > 84) std::abort();
  }
  void remote_byte(char) override {}
};

void check(char (*lines)[85], int count, int width) {
  for (int i = 0; i < count; ++i) {
    if (strnlen(lines[i], 85) > static_cast<std::size_t>(width)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static char lines[20][85];
  std::memset(lines, 0, sizeof lines);
  NullSink sink;
  const bool chat = (data[0] & 1) != 0;
  const int width = chat ? 75 : 70;
  LineEditor editor(sink, lines, chat ? 2 : 20, width, chat ? EditorMode::chat : EditorMode::message);
  editor.start_line();
  std::size_t i = 1;
  int last = -1;
  for (; i < size; ++i) {
    const EditorStep step = editor.feed(data[i]);
    check(lines, 20, width);
    if (step == EditorStep::line_done) editor.start_line();
    if (step == EditorStep::finished) {
      last = editor.result();
      ++i;
      break;
    }
  }
  if (chat || last < 0) return 0;
  // The rest edits the message: each step takes an operation, a line number and two short texts.
  while (i + 3 < size && last >= 0) {
    const int op = data[i] % 3;
    const int index = data[i + 1] % 22 - 1;
    char a[41] = {};
    char b[41] = {};
    const std::size_t n = data[i + 2] % 41;
    for (std::size_t k = 0; k < n && i + 3 + k < size; ++k) a[k] = static_cast<char>(data[i + 3 + k] | 0x20);
    std::memcpy(b, a, sizeof b);
    if (n > 0) b[n / 2] = '\0';
    i += 3 + n;
    if (op == 0) last = remove_message_line(lines, last, index);
    if (op == 1 && last < 19) last = add_message_line(lines, last, index, a);
    if (op == 2 && index >= 0 && index <= last) replace_in_line(lines[index], b, a);
    check(lines, 20, 70);
  }
  return 0;
}
