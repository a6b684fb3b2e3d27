// Mail: notices at logon, reading, killing and entering messages.
#pragma once

#include <cstdint>

// The notices after logon: personal mail, public mail, and comments for the operator.
void announce_mail();
// The R command.
void read_mail();
// The K command.
void kill_mail();
// The E command (comment_only 0), and the comment to the operator offered at goodbye (1).
void enter_message(int comment_only);

// Asks "Send message to :" and looks the answer up; first and last receive the words typed (16
// and 31 bytes). Returns the index in users, -1 when not found or the input failed, -2 when no
// name was typed.
int find_recipient(char* first, char* last);

// The line editor of message entry on session.msg_lines: returns the index of the last line, or
// -1 when the first line was left empty, the caller was idle for timeout_ms or the carrier dropped.
int edit_message_text(int width, int32_t timeout_ms);
