// The mail files: one per kind of mail in the start-up directory, DOS text with CR LF line ends.
// A message is a "FROM:" header with the sender and the date, two empty lines, the text lines and
// a line holding "." alone; each save appends one message.
//
// A line that begins with "." ends a message when the file is read, and the line after it is read
// as the next message's header. So that nothing a caller types can end a message early or start a
// forged one, a text line that begins with "." is stored with one more "." in front ("." is stored
// as "..", ".x" as "..x"), and the reader takes that dot off again (commands/prompts, which shows
// the mail files: mail_line_ends_message, unstuff_mail_line).
#pragma once

#include <cstddef>

#include "config/session_state.h"

enum MailKind : int { mail_personal = 0, mail_public = 1, mail_comment = 2 };

constexpr const char* public_mail_file = "PUBLIC.QX";
constexpr const char* comment_mail_file = "COMMENTS.QX";
constexpr const char* mail_extension = ".QX";
constexpr int mail_name_size = 16;  // a bare mail file name: 8 + ".QX" and the terminator fit

// True when a mailbox name can be used as the name part of a DOS file name in the start-up
// directory: 1 to 8 characters, each a letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~.
// Anything else (empty, ".", "..", separators, drive colons, blanks, control characters) could
// leave the directory or be refused, so such an account gets no personal mail.
bool mailbox_name_usable(const char* name);

// out = boot_dir, a backslash unless boot_dir already ends with one, then name.
void mail_file_path(const char* name, char* out, std::size_t size);

// The bare file name of a kind of mail; for personal mail that of the account user (an index in
// users). Returns false (out empty) when the account's mailbox name cannot be used.
bool mail_file_name(int kind, int user, char* out, std::size_t size);

// True when the file can be opened for reading.
bool mail_file_exists(const char* path);

// The date of a header, "Mon Aug 02 14:05:09 1993", of the clock's local time.
void format_mail_date(char* out, std::size_t size);

// Builds one message as it is stored: header with the sender's names and date, two empty lines,
// lines 0 to last of lines (a leading "." doubled), and the "." line, every line ended by CR LF.
// Returns its length, or -1 when out is too small.
int format_message(const char* first_name, const char* last_name, const char* date,
                   const char (*lines)[msg_line_size], int last, char* out, std::size_t size);

// Appends a message of lines 0 to last from the user logged on to the file name. Returns 0 once the
// whole message is on disk, or -1 (the file as it was) when the file cannot be opened or written.
int append_message(const char* name, const char (*lines)[msg_line_size], int last);
