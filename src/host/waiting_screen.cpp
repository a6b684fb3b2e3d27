/*
 * Writes the rows of the waiting screen and, for ringback, tells a second call from further rings
 * of the first by the time between rings. The ringback wait blanks rows 11 to 14, so those rows
 * need drawing again before they show the waiting text.
 */
#include "host/waiting_screen.h"

#include <cstring>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "console/text_windows.h"
#include "modem/modem_commands.h"
#include "modem/timers.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"

namespace {

constexpr int ringback_same_call_s = 8;  // a ring this soon after the last belongs to the first call
constexpr int ringback_longest_s = 60;   // the longest wait after the last ring

void centred(int row, const char* text) { write_centred(row, 1, 80, session.text_colour, text); }

// Monotonic time keeps a change of the system's date or time from stretching or cutting the
// ringback wait.
int64_t now_seconds() { return platform::clock().monotonic_ms() / 1000; }

}  // namespace

void draw_chat_mode_line() {
  // The blank after <ENABLED> makes both texts 20 characters long, so either one fully covers the
  // other when toggled.
  centred(14, settings.chat_enabled == 1 ? "Chat Mode <ENABLED> " : "Chat Mode <DISABLED>");
}

void draw_waiting_screen() {
  centred(7, title_line);
  centred(8, title_line_2);
  centred(9, title_line_3);
  centred(11, "Waiting for Ring");
  centred(16, "Press <RETURN> once for local logon");
  centred(17, "Press <ESC> to exit Pelicove");
  centred(12, settings.ringback == 1 ? " Ringback Enabled " : " Ringback Not Enabled ");
  draw_chat_mode_line();
  centred(20, "Press <F1> to toggle Chat Mode");
}

int wait_for_ringback() {
  fill_area(11, 1, 14, 80, session.text_colour, ' ');
  centred(11, "Waiting for Ringback");
  clear_buffer(20, session.response);
  int64_t reference = now_seconds();
  for (;;) {
    read_modem_response(1000);
    if (platform::stop_signalled()) return 0;
    const int64_t d = now_seconds() - reference;
    if (std::strstr(session.response, "RING") != nullptr) {
      // Each ring of the first call restarts the count: after rings at 6 and 12 seconds, one at 30
      // has d = 18 and is answered.
      if (d <= ringback_same_call_s) {
        reference = now_seconds();
      } else if (d > ringback_longest_s) {
        return 0;
      } else {
        send_remote_text("ATA\r", 1000);
        return 1;
      }
    } else if (d > ringback_longest_s) {
      return 0;
    }
  }
}
