// Reading the caller's one-letter answers in the mail commands.
#pragma once

#include <cstdint>

// Reads one character: at the console (local sessions) without a time-out, else from the caller
// with a time-out of 60000 ms. Returns 0 with the character in *answer (0 for none), -1 on a
// time-out or carrier loss.
int read_mail_answer(char* answer);

// The kind of mail a command works on: the character after "R " (or "K ", "E ") typed at the menu
// prompt, else the menu's lines and one character, then 1 line end. Returns 0 with the character
// in *choice (0 for none), -1 on a time-out.
int choose_mail(const char* const* menu, int menu_lines, char* choice);

// The kind a choice character names: mail_personal, mail_public, mail_comment, or -1.
int mail_kind_of(char choice);

// The level of the caller logged on (-1 when nobody is).
int16_t caller_level();

// Said when an account's mailbox name cannot be a file name, so it has no personal mail.
constexpr const char* mailbox_refused_text =
    "\tSorry - this mailbox name cannot be used as a file name. Please tell the SysOp.";

// 2 line ends with a bell, mailbox_refused_text, 2 line ends.
void refuse_mailbox();
