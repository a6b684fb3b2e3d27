// The K command: deleting one kind of mail as a whole.
#include <cstddef>
#include <iterator>

#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "mail/mail.h"
#include "mail/mail_choice.h"
#include "mail/mail_files.h"
#include "modem/session_io.h"
#include "platform/dos/dos.h"

namespace {

const char* const kill_menu[] = {
    "\r\n\r\n",
    "                Select mail to delete :\r\n\r\n",
    "                       [P]ersonal mail (yours)\r\n",
    "                       p[U]blic mail\r\n",
    "                       [C]omments to the SysOp\r\n\r\n",
    "                       Select One : ",
};

const char* nothing_text(int kind) {
  switch (kind) {
    case mail_personal: return "\t\tNo Personal mail to delete.";
    case mail_public: return "\t\tNo Public messages to delete.";
    default: return "\t\tNo SysOp Comments to delete.";
  }
}

const char* ready_text(int kind) {
  switch (kind) {
    case mail_personal: return "    Ready to delete ALL of your Personal mail. ";
    case mail_public: return "\tReady to delete ALL Public messages. ";
    default: return "\tReady to delete ALL SysOp Comments. ";
  }
}

// Deletes the file of the given kind after a confirmation. For personal mail the name comes from
// session.user_index, so a caller reaches only the mailbox of his own account.
void kill_kind(int kind) {
  char name[mail_name_size];
  if (!mail_file_name(kind, session.user_index, name, sizeof name)) {
    refuse_mailbox();
    return;
  }
  char path[path_size + mail_name_size + 2];
  mail_file_path(name, path, sizeof path);
  // Checked before the question, so the caller is not asked to confirm deleting nothing.
  if (!mail_file_exists(path)) {
    print_text(nothing_text(kind));
    new_lines(2, 0);
    return;
  }
  print_text(ready_text(kind));
  print_text(" Continue ([Y]/{N}) ? : ");
  char answer = '\0';
  const int result = read_mail_answer(&answer);
  new_lines(2, 0);
  // A time-out, a lost carrier or an empty answer all count as no.
  if (result != 0 || (answer != 'Y' && answer != 'y')) return;
  if (platform::dos_remove(path) == 0) {
    print_text("\t\t\t\tMail deleted. ");
  } else {
    print_text("\t\t\tMail not deleted. ");
  }
  new_lines(3, 0);
}

}  // namespace

// Turns the choice into a kind, or leaves -1 when there is nothing to delete, so that a failed
// input, a refusal and a finished deletion all reach the same closing pause outside expert mode.
void kill_mail() {
  new_lines(3, 0);
  char choice = '\0';
  int kind = -1;
  if (choose_mail(kill_menu, static_cast<int>(std::size(kill_menu)), &choice) == 0) {
    kind = mail_kind_of(choice);
  }
  // Public mail is shared, so deleting it takes the operator's level as comments do, though
  // reading it does not. Personal mail needs no level.
  if ((kind == mail_public || kind == mail_comment) && caller_level() < settings.sysop_level) {
    print_text("\tSorry - Insufficient security level for SysOp function.");
    new_lines(3, 0);
    kind = -1;
  }
  if (kind >= 0) kill_kind(kind);
  if (session.expert_mode == 0) press_enter(60000);
}
