// Runs a LineEditor on the session: characters from the caller's line and the console keyboard,
// echo to both screens, the idle time-out, carrier loss and the operator's F1.
#pragma once

#include <cstdint>

#include "editor/line_editor.h"

// The sink that writes to the local screen and, unless the session is local, to the caller.
class SessionEditorSink final : public EditorSink {
 public:
  void text(const char* s) override;
  void line_end() override;
  void mark_line_start() override;
  void local_put(int column, char c) override;
  void local_cursor(int column) override;
  void remote_byte(char c) override;

 private:
  int column0_ = 1;
  int row0_ = 1;
};

// Feeds the editor until it finishes. Message mode: returns the editor's result, or -1 after
// timeout_ms without a character (1 line end with a bell is written) or on carrier loss; F1 at
// the console runs the operator chat and then shows the line being typed again. Chat mode: F1 ends
// at once with 0; an idle time-out ends the chat with 0 when the next line is complete; carrier
// loss returns -1.
int run_line_editor(LineEditor& editor, EditorMode mode, int32_t timeout_ms);
