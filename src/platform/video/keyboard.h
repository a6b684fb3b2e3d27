// The local keyboard as the BIOS gives it: ordinary keys as one byte, extended keys as 0 followed
// by the PC scan code (F1 0x3B, Alt-C 0x2E), Enter 13, Backspace 8, ESC 27.
#pragma once

namespace platform {

// True when a key (or the second byte of an extended key) is waiting. Never blocks.
bool key_waiting();
// The next byte of the keyboard queue; -1 when none is waiting. Never blocks.
int read_key();

}  // namespace platform
