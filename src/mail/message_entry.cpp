// The E command and the comment at goodbye: kind, recipient, the text, the edit menu, the save.
#include <cstddef>
#include <iterator>
#include <cstring>

#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "editor/editor_input.h"
#include "editor/line_editor.h"
#include "mail/edit_menu.h"
#include "mail/mail.h"
#include "mail/mail_choice.h"
#include "mail/mail_files.h"
#include "mail/message_lines.h"
#include "modem/session_io.h"

namespace {

constexpr int answer_timeout = 60000;
// Shorter than the 64-byte word buffers of match_recipient, so even an answer of one long word
// fits there.
constexpr int recipient_answer_size = 48;

const char* const type_menu[] = {
    "\r\n\r\n",
    "                Select a mail message type :\r\n\r\n",
    "                       [P]ersonal mail (private)\r\n",
    "                       p[U]blic mail\r\n",
    "                       [C]omment to the SysOp\r\n\r\n",
    "                       Select One : ",
};

// The 20 is plain text; the code itself goes by msg_line_count, so a change of that constant needs
// a change here.
const char* const intro[] = {
    "\r\n\r\n",
    "      Enter the text of your message (20 lines maximum). Your input\r\n",
    "      will automatically wrap to the next line. Enter a blank line\r\n",
    "      when finished. DO NOT enter a period in the first column.\r\n",
    "\r\n\r\n",
};

void refuse(const char* text) {
  new_lines(1, 1);
  print_text(text);
  new_lines(1, 0);
  if (session.expert_mode == 0) press_enter(answer_timeout);
}

// The kind and, for personal mail, the recipient; -1 when the command ends here.
int choose_kind(int comment_only, int* recipient) {
  *recipient = -1;
  // The comment at goodbye skips the menu, and comments have no level check.
  if (comment_only != 0) return mail_comment;
  char choice = '\0';
  if (choose_mail(type_menu, static_cast<int>(std::size(type_menu)), &choice) != 0) return -1;
  const int kind = mail_kind_of(choice);
  if (kind == mail_personal) {
    if (caller_level() < settings.private_level) {
      refuse("\tSorry! Insufficient security to leave a private message.");
      return -1;
    }
    char first[16];
    char last[31];
    *recipient = find_recipient(first, last);
    // Not found (-1) and no name typed (-2) both end the command.
    if (*recipient < 0) return -1;
    char name[mail_name_size];
    // The file name is needed only when saving, but it is tried now so that nobody types a whole
    // message to a mailbox that cannot take it.
    if (!mail_file_name(mail_personal, *recipient, name, sizeof name)) {
      refuse_mailbox();
      if (session.expert_mode == 0) press_enter(answer_timeout);
      return -1;
    }
  } else if (kind == mail_public && caller_level() < settings.public_level) {
    refuse("\tSorry! Insufficient security to leave a public message.");
    return -1;
  }
  // An unknown choice is already -1 here and ends the command without a message.
  return kind;
}

// The edit menu after the text was typed; the message is saved only with S.
void edit_menu(int kind, int recipient, int last) {
  // The line functions clear 80 bytes of this buffer, so it must not be smaller.
  char scratch[80];
  for (;;) {
    print_text("    [S]ave, [A]bort, [L]ist, [I]nsert / [E]dit / [D]elete line? : ");
    char answer[2] = {};
    // A time-out or lost carrier drops the message unsaved.
    if (input_line(1, answer, echo_plain, answer_timeout) < 0) return;
    new_lines(1, 0);
    switch (answer[0]) {
      case 'D': case 'd': {
        const int result = delete_message_line(last, scratch);
        if (result < 0) return;
        // last follows the deletion; when it was 0 it becomes -1, no line is left and the menu
        // ends with nothing saved.
        if (result == 1 && --last < 0) return;
        break;
      }
      case 'E': case 'e':
        if (edit_message_line(last, scratch) < 0) return;
        break;
      case 'I': case 'i':
        if (last >= msg_line_count - 1) {
          new_lines(1, 1);
          print_text("\t\tMessage at maximum line count!");
          new_lines(2, 0);
          break;
        }
        if (insert_message_line(last, scratch) < 0) return;
        // Text in scratch is the sign that a line went in; the return value does not tell.
        if (scratch[0] != '\0') ++last;
        break;
      case 'L': case 'l':
        list_message(kind, recipient, last);
        break;
      case 'S': case 's': {
        char name[mail_name_size];
        // A failed save keeps the menu running with the lines intact, so the caller can try S
        // again or abort.
        if (mail_file_name(kind, recipient, name, sizeof name) &&
            append_message(name, session.msg_lines, last) == 0) {
          return;
        }
        new_lines(2, 1);
        print_text("\t\t >>> Error opening mailfile! <<<");
        new_lines(2, 0);
        break;
      }
      case 'A': case 'a':
        return;
      default:
        break;
    }
  }
}

}  // namespace

int find_recipient(char* first, char* last) {
  first[0] = '\0';
  last[0] = '\0';
  new_lines(1, 0);
  print_text("\tSend message to : ");
  char answer[recipient_answer_size + 1] = {};
  if (session.local_logon != 0) {
    input_local_line(recipient_answer_size, answer, 1);
    new_lines(1, 0);
    if (answer[0] == '\0') return -1;
  } else if (input_line(recipient_answer_size, answer, echo_plain, answer_timeout) < 0) {
    return -1;
  }
  const int found = match_recipient(answer, first, last);
  // An index or -2 goes back as it is; the apology is just for a name that matched nobody.
  if (found != -1) return found;
  new_lines(2, 1);
  print_text("\tSorry! Could not find ");
  print_text(answer);
  new_lines(2, 0);
  if (session.expert_mode == 0) press_enter(answer_timeout);
  return -1;
}

// The editor is built on session.msg_lines itself, the buffer that the edit menu and the save work
// on afterwards.
int edit_message_text(int width, int32_t timeout_ms) {
  SessionEditorSink sink;
  LineEditor editor(sink, session.msg_lines, msg_line_count, width, EditorMode::message);
  return run_line_editor(editor, EditorMode::message, timeout_ms);
}

// Clears the lines, settles kind and recipient, takes the text and hands its last index to the
// edit menu, which does the saving. A step that fails before the menu ends the command with
// nothing written.
void enter_message(int comment_only) {
  new_lines(2, 0);
  // The buffer belongs to the session and may still hold an earlier message.
  for (auto& line : session.msg_lines) clear_buffer(msg_line_size, line);
  int recipient = -1;
  const int kind = choose_kind(comment_only, &recipient);
  if (kind < 0) return;
  for (const char* line : intro) print_text(line);
  print_text(message_ruler);
  new_lines(1, 0);
  const int last = edit_message_text(message_width, answer_timeout);
  if (last < 0) return;
  new_lines(2, 0);
  edit_menu(kind, recipient, last);
}
