/*
 * Runs the start-up validation and turns what it leaves in session.fatal_error and
 * session.error_text into one printed line and an exit status.
 */
#include "host/config_check.h"

#include <cstring>

#include "config/session_state.h"
#include "config/settings.h"
#include "host/host.h"
#include "platform/service/service_manager.h"
#include "platform/video/conio.h"

int check_configuration() {
  platform::service_start();
  validate_configuration();
  if (settings.debug == 1) platform::con_printf("Debug ON\n");
  if (session.fatal_error != 0) {
    // The message as the stop shows it, without its line ends.
    const std::size_t length = strnlen(session.error_text, sizeof session.error_text);
    // Only line ends at the tail go: "Boot-Up path too long\n" has 22 characters, so end becomes
    // 21.
    std::size_t end = length;
    while (end > 0 && (session.error_text[end - 1] == '\n' || session.error_text[end - 1] == '\r')) --end;
    platform::ConPriority error(platform::LinePriority::error);
    platform::con_printf("%.*s\n", static_cast<int>(end), session.error_text);
    return 1;
  }
  platform::con_printf("configuration OK\n");
  return 0;
}
