/*
 * Prints the numbered transfer menu and turns a one-character answer into a choice; the menu and
 * the upper bound the commands check against both come from settings.protocol_last, so they must
 * change together.
 */
#include "transfer/protocol_menu.h"

#include <cstdio>

#include "config/settings.h"
#include "modem/session_io.h"

namespace {

constexpr const char* blank_line =
    "                                                        \r\n";  // 56 spaces

}  // namespace

void show_protocol_menu() {
  print_text(blank_line);
  print_text("                      Select a File Transfer Protocol : \r\n");
  print_text(blank_line);
  print_text("                          1) XModem / XModem CRC        \r\n");
  print_text("                          2) 1K-XModem                  \r\n");
  for (int i = 0; i <= settings.protocol_last && i < max_protocols; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "%s%d)%s\r\n", "                          ", i + choice_first_external,
                  settings.protocols[static_cast<std::size_t>(i)].display_name);
    print_text(line);
  }
  print_text(blank_line);
  print_text("                          9) Abort Transfer             \r\n");
  print_text(blank_line);
  print_text("                      Enter a number : ");
}

// protocol_last is an index: -1 (no external entries) gives 2, leaving just the XMODEM choices,
// and 0 gives 3. The clamps keep a choice from indexing past the table.
int last_protocol_choice() {
  int last = settings.protocol_last;
  if (last >= max_protocols) last = max_protocols - 1;
  if (last < -1) last = -1;
  return last + choice_first_external;
}

// '4' gives 4, table entry 1; a negative answer gives 0, which the commands turn down.
int protocol_choice(int answer) { return answer >= '0' && answer <= '9' ? answer - '0' : 0; }
