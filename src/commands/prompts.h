// Text files shown to the caller, and the two prompts that most commands share.
#pragma once

#include <cstdint>

constexpr const char* welcome_file = "PELICOVE.WEL";
constexpr const char* bulletin_file = "PELICOVE.BUL";
constexpr const char* goodbye_file = "PELICOVE.BYE";

// Shows a text file from the start-up directory, pausing every 21 lines; mode 0 plain, 1 mail
// (messages separated by "." lines, "Continue?" between them). Returns -1 when the file cannot be
// opened (nothing is written then), else 0.
int display_text_file(const char* name, int mode);

// True when a line read from a mail file ends a message: it begins with "." but not with "..".
bool mail_line_ends_message(const char* stored);

// Turns a stored text line back into the line as it was typed (in place): a line that begins with
// ".." loses its first ".".
void unstuff_mail_line(char* stored);

// "Press <ENTER> to Continue..." and a wait for Enter or the time-out.
void press_enter(int32_t timeout_ms);

// "Continue? ({Y}/[N]) ": returns -1 for N (or a time-out), 0 to go on.
int ask_continue();
