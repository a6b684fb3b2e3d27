/*
 * The copy comes before the clearing, so source may be session.response itself, as it is for
 * change_directory.
 */
#include "commands/chained_argument.h"

#include <cstring>

#include "config/session_state.h"
#include "config/text.h"

void take_chained_argument(const char* source, char* destination, int start, int maximum) {
  const int length = static_cast<int>(std::strlen(source));
  for (int i = 0; i < maximum && start + i < length; ++i) destination[i] = source[start + i];
  clear_buffer(128, session.response);
}
