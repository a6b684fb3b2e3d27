/*
 * Carries out the list, delete, edit and insert entries on the message in session.msg_lines, where
 * last is the index of its final line. Prompts go through ask, which leaves the answer in the
 * scratch buffer lent by the caller, and typed_line turns a typed number into an index. The line
 * changes themselves are made by the functions of message_lines. No entry hands back a new last,
 * so the calling loop adjusts its own from the return value or from scratch.
 */
#include "mail/edit_menu.h"

#include <cstdio>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "mail/mail_files.h"
#include "mail/message_lines.h"
#include "modem/session_io.h"

namespace {

constexpr int answer_timeout = 60000;
constexpr int scratch_size = 80;

// Reads an answer of at most size characters into scratch, then 1 line end.
int ask(int size, char* scratch) {
  // The whole 80 bytes are cleared, so scratch must be that large even when size is 1.
  clear_buffer(scratch_size, scratch);
  const int result = input_line(size, scratch, echo_plain, answer_timeout);
  if (result < 0) return result;
  new_lines(1, 0);
  return 0;
}

// The 0-based index of the line number typed in scratch, or -1 when it is not one of 1 to last + 1.
int typed_line(const char* scratch, int last) {
  // Text without a leading digit parses as 0 and is refused like a number past the end: with last
  // 4, "5" gives index 4, while "6" and "" give -1.
  const int number = parse_line_number(scratch);
  return number >= 1 && number <= last + 1 ? number - 1 : -1;
}

void show_line(int index) {
  char text[msg_line_size + 16];
  std::snprintf(text, sizeof text, "%2d[%s", index + 1, session.msg_lines[index]);
  print_text(text);
}

}  // namespace

void list_message(int kind, int recipient, int last) {
  new_lines(2, 0);
  char text[msg_line_size + 64];
  if (kind == mail_personal && recipient >= 0 && recipient < max_users) {
    const UserAccount& user = settings.users[static_cast<std::size_t>(recipient)];
    std::snprintf(text, sizeof text, " Your message to %s %s :\r\n\n", user.first_name, user.last_name);
    print_text(text);
  } else if (kind == mail_public) {
    print_text("Your Public message :\r\n\n");
  } else {
    print_text("Your SysOp comment :\r\n\n");
  }
  for (int i = 0; i <= last && i < msg_line_count; ++i) {
    show_line(i);
    print_text("\r\n");
  }
  new_lines(1, 0);
}

int delete_message_line(int last, char* scratch) {
  print_text("Message line number to delete : ");
  if (const int r = ask(2, scratch); r < 0) return r;
  const int index = typed_line(scratch, last);
  if (index < 0) return 0;
  char text[48];
  std::snprintf(text, sizeof text, " Delete line #%d? ([Y]/{N}) ", index + 1);
  print_text(text);
  if (const int r = ask(1, scratch); r < 0) return r;
  // Just Y or y goes on, so an empty answer keeps the line.
  if (scratch[0] != 'Y' && scratch[0] != 'y') return 0;
  remove_message_line(session.msg_lines, last, index);
  return 1;
}

int edit_message_line(int last, char* scratch) {
  print_text("Message line number to edit : ");
  if (const int r = ask(2, scratch); r < 0) return r;
  const int index = typed_line(scratch, last);
  if (index < 0) return 0;
  show_line(index);
  new_lines(2, 0);
  print_text("Enter string to be replaced : ");
  if (const int r = ask(40, scratch); r < 0) return r;
  if (scratch[0] == '\0') return 0;
  char search[48];
  // The next ask clears scratch, so the search string is saved first; 40 characters and the
  // terminator fit in 48 bytes.
  copy_text(search, scratch);
  print_text("   Enter replacement string : ");
  if (const int r = ask(40, scratch); r < 0) return r;
  if (scratch[0] == '\0') return 0;
  switch (replace_in_line(session.msg_lines[index], search, scratch)) {
    case ReplaceResult::not_found:
      print_text("\tSource string not found!");
      new_lines(1, 1);
      break;
    case ReplaceResult::replaced_cut:
      break;
    case ReplaceResult::replaced:
      new_lines(1, 0);
      show_line(index);
      new_lines(2, 0);
      break;
  }
  return 0;
}

int insert_message_line(int last, char* scratch) {
  print_text("   Insert line after line #");
  if (const int r = ask(2, scratch); r < 0) return r;
  const int index = typed_line(scratch, last);
  // The typed line number is wiped before the early return, since the caller takes text left in
  // scratch for an inserted line.
  clear_buffer(scratch_size, scratch);
  if (index < 0 || last >= msg_line_count - 1) return 0;
  print_text(message_ruler);
  new_lines(1, 0);
  show_line(index);
  new_lines(1, 0);
  char prompt[16];
  std::snprintf(prompt, sizeof prompt, "%2d[", index + 2);
  print_text(prompt);
  const int result = input_line(message_width, scratch, echo_plain, answer_timeout);
  if (result < 0) return result;
  new_lines(2, 0);
  if (scratch[0] != '\0') add_message_line(session.msg_lines, last, index, scratch);
  return result;
}
