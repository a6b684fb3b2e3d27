#include "config/session_state.h"

#include "config/text.h"

SessionState session{};

void note_fatal(const char* message) {
  copy_text(session.error_text, message);
  session.fatal_error = 1;
}
