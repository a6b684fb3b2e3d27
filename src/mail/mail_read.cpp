// The mail notices after logon and the R command.
#include <cstddef>
#include <iterator>

#include "commands/prompts.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "mail/mail.h"
#include "mail/mail_choice.h"
#include "mail/mail_files.h"
#include "modem/session_io.h"

namespace {

const char* const read_menu[] = {
    "\r\n\r\n",
    "                Select mail to read :\r\n\r\n",
    "                       [P]ersonal mail\r\n",
    "                       p[U]blic mail\r\n",
    "                       [C]omments to the SysOp\r\n\r\n",
    "                       Select One : ",
};

const char* no_mail_text(int kind) {
  switch (kind) {
    case mail_personal: return "\t\tSorry - no personal mail to read. ";
    case mail_public: return "\t\tSorry - no public mail to read. ";
    default: return "\t\tSorry - no comments to the SysOp to read. ";
  }
}

// Takes a bare file name; the start-up directory is put in front here.
bool exists(const char* name) {
  char path[path_size + mail_name_size + 2];
  mail_file_path(name, path, sizeof path);
  return mail_file_exists(path);
}

}  // namespace

void refuse_mailbox() {
  new_lines(2, 1);
  print_text(mailbox_refused_text);
  new_lines(2, 0);
}

// Prints up to three notices in order: personal, public, comments. The announced flag keeps the
// blank lines that go before the first notice from being repeated by the later ones.
void announce_mail() {
  bool announced = false;
  char name[mail_name_size];
  // mail_file_name fails for an unusable mailbox or when nobody is logged on, and the notice is
  // then skipped without a message.
  if (mail_file_name(mail_personal, session.user_index, name, sizeof name) && exists(name)) {
    new_lines(3, 1);
    print_text("\t\t>>> You have Personal mail waiting! <<<");
    new_lines(2, 0);
    announced = true;
  }
  if (exists(public_mail_file)) {
    if (!announced) new_lines(3, 0);
    print_text("\t\t     There is Public mail to read");
    new_lines(2, 0);
    announced = true;
  }
  // The level is tested first, so a caller below it learns nothing about waiting comments.
  if (caller_level() >= settings.sysop_level && exists(comment_mail_file)) {
    if (!announced) new_lines(3, 0);
    print_text("\t\t   There are SysOp Comments to read");
    new_lines(2, 0);
    announced = true;
  }
  // Without a notice there is nothing to read on the screen, so no key is awaited.
  if (announced) press_enter(60000);
}

void read_mail() {
  char choice = '\0';
  // A failed input leaves at once, without the closing pause.
  if (choose_mail(read_menu, static_cast<int>(std::size(read_menu)), &choice) != 0) return;
  int kind = mail_kind_of(choice);
  if (kind == mail_comment && caller_level() < settings.sysop_level) {
    new_lines(2, 1);
    print_text("\tSorry - Insufficient security level for SysOp function.");
    new_lines(2, 0);
    kind = -1;
  }
  if (kind >= 0) {
    char name[mail_name_size];
    if (!mail_file_name(kind, session.user_index, name, sizeof name)) {
      // display_text_file gets the bare name, unlike the full path used for deleting, and a result
      // other than 0 is reported as no mail.
      refuse_mailbox();
    } else if (display_text_file(name, 1) != 0) {
      new_lines(2, 0);
      print_text(no_mail_text(kind));
      new_lines(2, 0);
    }
  }
  if (session.expert_mode == 0) press_enter(120000);
}
