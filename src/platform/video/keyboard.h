// The local keyboard as the BIOS gives it: ordinary keys as one byte, extended keys as 0 followed
// by the PC scan code (F1 0x3B, Alt-C 0x2E), Enter 13, Backspace 8, ESC 27.
//
// The terminal's reader thread decodes the terminal's keys into these bytes and queues them
// (push_key, which also raises the clock's activity signal so that waits wake); the foreground
// takes them with read_key. Tests push keys of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// True when a key (or the second byte of an extended key) is waiting. Never blocks.
bool key_waiting();
// The next byte of the keyboard queue; -1 when none is waiting. Never blocks.
int read_key();

// Queues one key: code 0 to 255 is an ordinary key; kExtendedKey | scan code is an extended key
// (queued as 0 and the scan code together). When the queue is full the key is dropped, as the
// BIOS drops keys typed into a full buffer. Raises the activity signal.
constexpr int kExtendedKey = 0x100;
void push_key(int code);
// Empties the queue.
void clear_keys();

}  // namespace platform
