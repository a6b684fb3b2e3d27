// What the prompts of a call read from the caller's line, and how they learn that the caller is gone.
//
// Every prompt (line input, the message editor, the chat, the page) takes the caller's bytes through
// caller_take, which does three things on the way:
// - Enter: CR, a lone LF, CR LF and CR NUL each count as one Enter (13), also when the LF of a CR LF
//   arrives after the CR was already taken by an earlier prompt.
// - The modem's "NO CARRIER" line: once the caller hangs up, the modem says so and goes to command
//   mode. A received line that reads exactly "NO CARRIER" ends the call. The CR that opens that
//   line is not an Enter: a CR is taken as Enter only once the bytes behind it (looked at without
//   taking them, a short settle time for each) are not the rest of the line. So a half-typed
//   answer is never taken as the caller's answer when he hangs up.
// - The host's own output coming back: a modem in command mode echoes what the host sends. A long
//   run of received bytes that replays the host's recent output (with a line end in it, or longer
//   still without one) ends the call too; the bytes of such a run are not the caller's typing, so
//   they do not keep a prompt alive.
// Once the caller is gone every prompt gives up at once, as on a lost carrier, until the next call.
#pragma once

#include <cstddef>
#include <cstdint>

// Forgets everything of the previous call.
void begin_caller_line();

// The next byte from the caller for a prompt (Enter as 13), or -1 when none is waiting or the caller
// is gone.
int caller_take();

// True when the byte caller_take returned last continues a replay of the host's own output (so it
// is not a sign of life from the caller).
bool caller_take_was_echo();

// The caller is gone: the modem reported "NO CARRIER", echoed the host's output back, or the
// carrier dropped; or the serial driver found so (serial_call_lost). Stays set until
// begin_caller_line. Once set, nothing more of the call goes to the modem.
bool caller_is_gone();
void note_caller_gone();

// True when the next byte in the driver's receive ring comes straight after an Enter (CR) that a
// prompt took: an LF or NUL there is the second half of that Enter (CR LF, CR NUL).
bool caller_line_at_enter_end();

// A byte the caller sent that no prompt reads (the answers of a receiving program, a shell's
// input): only the "NO CARRIER" line is looked for. True once that line has come.
bool caller_line_hears(uint8_t c);

// A byte of a data stream (a transfer program's): true when it ends a line that reads "NO
// CARRIER". That may be the modem's, or a file's text; the relay decides (modem/caller_relay.h).
bool caller_line_sees_no_carrier(uint8_t c);

// Notes bytes sent to the caller, so that an echo of them can be told from typing.
void note_sent(const char* data, std::size_t count);
void note_sent_byte(uint8_t c);
