// The command loop of a logged-on caller: the menu, one command line at a time, until the call
// ends. Sets pending_reason, stop_requested and reread_pending for the steps after the call.
#pragma once

#include <cstddef>

void command_loop();

void show_prompt();
void show_help();
void show_info();

// The goodbye dialogue: a comment to the operator, return to the host, or the goodbye text.
// Returns -1 when the caller chose to return, 1 when he hung up at the question or in his comment
// (logged as a lost call, not as a goodbye), else 0.
int goodbye();
