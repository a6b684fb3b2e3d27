// The entries of the edit menu that follows message entry, working on session.msg_lines. Each
// returns a negative value when its input timed out or the carrier was lost.
#pragma once

// Lists lines 0 to last under a heading for the kind (and the recipient, an index in users).
void list_message(int kind, int recipient, int last);

// Replaces a string in one line. Returns 0, or negative on a failed input.
int edit_message_line(int last, char* scratch);

// Deletes one line after a confirmation. Returns 1 when a line was deleted, 0 when not.
int delete_message_line(int last, char* scratch);

// Inserts a line typed by the caller after a line he names; the new line is left in scratch (80
// bytes), empty when nothing was inserted. Returns the result of the input.
int insert_message_line(int last, char* scratch);
