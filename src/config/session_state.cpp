/*
 * Defines the shared session record, the note of a fatal error and the building of start-up paths.
 */
#include "config/session_state.h"

#include <cstring>

#include "config/text.h"

SessionState session{};

void note_fatal(const char* message) {
  copy_text(session.error_text, message);
  session.fatal_error = 1;
}

void boot_dir_path(const char* name, char* out, std::size_t size) {
  copy_text(out, size, session.boot_dir);
  std::size_t length = std::strlen(out);
  // The length test also guards the index; an empty boot_dir gives a backslash and the name.
  if (length == 0 || out[length - 1] != '\\') append_text(out, size, "\\");
  append_text(out, size, name);
}
