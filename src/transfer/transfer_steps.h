// Steps that the download and upload commands share: the caller's level, refusals, the closing
// pause, the file-name prompt and the log lines.
#pragma once

#include <cstdint>

constexpr int file_name_size = 13;  // 12 characters and the terminator

// The security level of the caller logged on (0 when none).
int caller_security_level();

// One newline with bell, the text, extra_lines newlines, then the pause unless in expert mode.
void refuse(const char* text, int extra_lines = 1);

// One newline, the pause unless in expert mode, then whatever the caller typed ahead is dropped.
void closing_steps();

// Takes the name from the command line ("D FILE.ZIP") or asks for it with the prompt, then tests
// it. Returns 0 for a good name in name (file_name_size bytes, cleared by the caller); -1 when the
// input failed or the name was refused (the refusal is already shown).
int get_file_name(const char* prompt, char* name);

// Writes a line to the activity log when LOG: is on.
void log_transfer(const char* text);

// A one-character answer, echoed, with a 60-second time-out: the character, or -1.
int ask_one_char();
