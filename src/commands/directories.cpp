/*
 * Lists the current DOS directory and moves the caller to another one. A move is made first and
 * judged afterwards: enter_directory changes the DOS drive or directory, checks where that really
 * led, and goes back if the place is refused or its name is too long. The session's current_dir
 * and current_drive are updated after a successful move, so until then they hold the place to
 * return to. The listing shares one row buffer and one row count between its two sections, which
 * keeps the page pauses in step.
 */
#include "commands/directories.h"

#include <cstdio>
#include <cstring>

#include "commands/access_rules.h"
#include "commands/chained_argument.h"
#include "commands/command_io.h"
#include "commands/listing_rows.h"
#include "commands/path_access.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "modem/session_io.h"
#include "platform/dos/dos.h"

namespace {

constexpr int rows_per_page = 21;
constexpr int path_answer_size = 63;
constexpr std::size_t max_current_dir = path_size - 2;  // the longest current_dir shown
constexpr std::size_t work_path_size = 300;               // room for any path the DOS layer reports

// Indexed by Reason, so both must keep the same order. The last two texts are equal, so the caller
// cannot tell a refused directory from a missing one.
constexpr const char* reason_texts[] = {
    "",
    "\t\t\tInvalid Drive specification!",
    "\t\t\t\tUnable to access drive!",
    "\t\t\tUnable to access path!",
    "\tInsufficient security or path not found",
    "\tInsufficient security or path not found",
};

enum Reason : int {
  entered = 0,
  invalid_drive = 1,
  drive_unavailable = 2,
  path_unavailable = 3,
  path_not_found = 4,
  refused = 5,
};

// Without a valid user index the level is 0, and the index is tested before it reaches the array.
int caller_level() {
  if (session.user_index < 0 || session.user_index >= max_users) return 0;
  return settings.users[static_cast<std::size_t>(session.user_index)].security_level;
}

// The bytes are read as unsigned because accented characters above 0x7F could otherwise be
// negative and pass for control characters.
bool has_control_characters(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p < 0x20 || *p == 0x7F) return true;
  }
  return false;
}

// The current directory fits current_dir (a longer one cannot be shown or returned to).
bool current_fits() {
  char cwd[work_path_size];
  return platform::dos_getcwd(-1, cwd, sizeof cwd) == 0 && std::strlen(cwd) <= max_current_dir;
}

// Puts a drive that was entered back as it was (its own current directory) and selects the
// caller's drive again.
void restore_drive(const char* saved_cwd) {
  if (saved_cwd[0] != '\0') platform::dos_chdir(saved_cwd);
  platform::dos_setdisk(session.current_drive);
}

// DOS keeps a current directory for each drive, so the target drive's own one is saved before
// anything moves. Each failure after the drive is selected must select the caller's drive again.
Reason enter_on_drive(const char* path) {
  const char letter = upper_char(path[0]);
  if (letter < 'A' || letter > 'Z') return invalid_drive;
  if (drive_allowed(letter) == -1) return refused;
  const int drive = letter - 'A';
  char saved[work_path_size] = {};
  // An empty saved path tells restore_drive to skip the directory and only reselect the drive.
  if (platform::dos_getcwd(drive, saved, sizeof saved) != 0) saved[0] = '\0';
  platform::dos_setdisk(drive);
  if (platform::dos_getdisk() != drive) {
    platform::dos_setdisk(session.current_drive);
    return drive_unavailable;
  }
  // For a bare "D:" path[2] is the terminator, so no directory change is tried and the drive's own
  // current directory is the one judged.
  if (path[2] == '\\' && (has_control_characters(path) || platform::dos_chdir(path) != 0)) {
    restore_drive(saved);
    return path_unavailable;
  }
  if (!current_fits()) {
    restore_drive(saved);
    return path_unavailable;
  }
  if (directory_allowed() == -1) {
    // directory_allowed has only gone back to current_dir; the entered drive's own directory still
    // has to be put back here.
    restore_drive(saved);
    return refused;
  }
  return entered;
}

Reason enter_on_current_drive(const char* path) {
  if (has_control_characters(path) || platform::dos_chdir(path) != 0) return path_not_found;
  if (!current_fits()) {
    platform::dos_chdir(session.current_dir);
    return path_not_found;
  }
  // No change back is needed here, since directory_allowed has already returned to current_dir on
  // a refusal.
  if (directory_allowed() == -1) return refused;
  return entered;
}

// Writes one listing row and counts it; asks to go on after a page. False when the caller stops.
bool write_row(char* row, int& count, bool purge_first) {
  append_text(row, msg_line_size, "\r\n");
  command_io.print(row);
  clear_buffer(msg_line_size, row);
  // The 21st row since the last pause brings the question. The row was cleared above, so the next
  // entry starts at its left edge again.
  if (++count <= rows_per_page - 1) return true;
  if (purge_first && session.local_logon == 0) command_io.purge();
  if (command_io.ask_continue() == -1) return false;
  count = 0;
  return true;
}

// Read-only and archive bits are not in the mask, so files carrying them are still listed.
bool is_plain_file(uint8_t attrib) {
  constexpr uint8_t left_out = platform::DOS_ATTR_HIDDEN | platform::DOS_ATTR_SYSTEM |
                               platform::DOS_ATTR_DIRECTORY | platform::DOS_ATTR_VOLUME;
  return (attrib & left_out) == 0;
}

// The sub-directory and file sections, ended early when the caller stops at "Continue?".
void list_entries() {
  char* row = session.msg_lines[0];
  clear_buffer(msg_line_size, row);
  platform::DosFind find;
  if (platform::dos_findfirst("*.*", &find, platform::DOS_ATTR_DIRECTORY) != 0) return;

  int count = 0;
  int in_row = 0;
  for (int r = 0; r == 0; r = platform::dos_findnext(&find)) {
    // The comparison is exact, so a directory that also carries another attribute bit, such as
    // hidden, is skipped along with the files.
    if (find.attrib != platform::DOS_ATTR_DIRECTORY) continue;
    add_directory_name(row, msg_line_size, find.name, in_row);
    if (++in_row == directories_per_row) {
      in_row = 0;
      if (!write_row(row, count, false)) return;
    }
  }
  // This also runs with an empty row, so 5 or 10 directories are followed by a blank line that
  // counts as a row.
  if (!write_row(row, count, false)) return;
  // From 18 rows on, the heading's two would bring the count to at least 20 and leave room for one
  // file row at most, so the pause comes before the heading.
  if (count > 17) {
    if (command_io.ask_continue() == -1) return;
    count = 0;
  }

  command_io.print("\n  Files : ");
  command_io.lines(1, 0);
  // The heading takes two rows of the page: starting from 0, 19 file rows fit before the next
  // question.
  count += 2;
  platform::DosFind files;
  int r = platform::dos_findfirst("*.*", &files, 0);
  while (r == 0 && !is_plain_file(files.attrib)) r = platform::dos_findnext(&files);
  // The search above has skipped to the first plain file, so a failure here means there are none,
  // even if hidden or system entries exist.
  if (r != 0) {
    command_io.lines(2, 0);
    return;
  }
  in_row = 0;
  for (; r == 0; r = platform::dos_findnext(&files)) {
    if (!is_plain_file(files.attrib)) continue;
    add_file_entry(row, msg_line_size, files.name, files.size, in_row);
    if (++in_row == files_per_row) {
      in_row = 0;
      if (!write_row(row, count, true)) return;
    }
  }
  // Writes the last, partly filled row; the answer to a pause no longer matters because nothing
  // follows.
  if (in_row > 0) write_row(row, count, true);
}

}  // namespace

int drive_allowed(char letter) { return drive_verdict(settings, letter, caller_level()); }

int directory_allowed() {
  char cwd[work_path_size];
  if (platform::dos_getcwd(-1, cwd, sizeof cwd) != 0) {
    platform::dos_chdir(session.current_dir);
    return -1;
  }
  // Anything but open is a refusal, including a directory that the access check cannot find.
  if (judge_directory(settings, cwd, caller_level()) == PathVerdict::open) return 1;
  platform::dos_chdir(session.current_dir);
  return -1;
}

int enter_directory(const char* path) {
  // path[1] is read only when path[0] is not the terminator, so an empty path stays within its
  // buffer.
  const Reason reason = (path[0] != '\0' && path[1] == ':') ? enter_on_drive(path) : enter_on_current_drive(path);
  if (reason == entered) {
    // The place is read back from DOS rather than copied from path, so a relative path such as
    // ".." is stored as the full directory it led to.
    platform::dos_getcwd(-1, session.current_dir, sizeof session.current_dir);
    session.current_drive = static_cast<int16_t>(platform::dos_getdisk());
    return 0;
  }
  command_io.lines(2, 1);
  command_io.print(reason_texts[reason]);
  command_io.lines(2, 0);
  return -1;
}

void list_directory() {
  char heading[msg_line_size + 32];
  command_io.lines(3, 0);
  std::snprintf(heading, sizeof heading, "  Directory for %s\r\n\n", session.current_dir);
  command_io.print(heading);
  command_io.print("  Sub-Directories : ");
  command_io.lines(1, 0);
  list_entries();
  if (session.local_logon == 0) command_io.purge();
  if (session.expert_mode == 0) command_io.press_enter(120000);
}

// A chdir_level above 10 turns the command off for everyone, whatever their level; otherwise it is
// the lowest level admitted. Text behind the command letter replaces the prompt, and an empty
// answer changes nothing.
void change_directory() {
  char answer[path_answer_size + 1] = {};
  if (settings.chdir_level > 10) {
    command_io.lines(2, 1);
    command_io.print("\t\tChange Directory function not enabled by SysOp");
    command_io.lines(2, 0);
  } else if (caller_level() < settings.chdir_level) {
    command_io.lines(2, 1);
    command_io.print("\tSorry - You do not have permission to Change Directories");
    command_io.lines(2, 0);
  } else {
    // Index 2 skips the letter and the blank: "D README.TXT" yields "README.TXT", while two
    // characters or fewer leave no argument.
    if (std::strlen(session.response) > 2) {
      take_chained_argument(session.response, answer, 2, path_answer_size);
    } else {
      command_io.lines(2, 0);
      command_io.print(" Enter new path : ");
      if (session.local_logon != 0) {
        command_io.local_line(path_answer_size, answer, echo_plain);
      } else if (command_io.input(path_answer_size, answer, echo_plain, 60000) == -1) {
        // A failed input discards what was typed so far, so a partial path is not acted on.
        answer[0] = '\0';
      }
    }
    if (answer[0] == '\0') {
      command_io.lines(1, 0);
    } else {
      char* blank = std::strchr(answer, ' ');
      const bool bare_drive = std::strlen(answer) == 2 && answer[1] == ':';
      if (blank != nullptr) *blank = '\0';
      char path[work_path_size];
      copy_text(path, sizeof path, answer);
      bool go_on = true;
      if (bare_drive) {
        const char letter = upper_char(answer[0]);
        const int drive = letter - 'A';
        // The drive is checked before it is selected, so a refused drive is not touched at all.
        if (drive_allowed(letter) == -1) {
          command_io.lines(2, 1);
          command_io.print("\tInsufficient security or path not found");
          command_io.lines(1, 0);
          // A character outside A to Z skips this probe and keeps path as typed; enter_on_drive
          // then rejects it.
          go_on = false;
        } else if (drive >= 0 && drive < 26 && platform::dos_setdisk(drive) == 0 &&
                   platform::dos_getdisk() == drive) {
          // Turns "D:" into that drive's current directory, such as "D:\GAMES", so that
          // enter_on_drive gets a full path.
          if (platform::dos_getcwd(-1, path, sizeof path) != 0) copy_text(path, sizeof path, answer);
          // The caller's drive must be current again before enter_directory, which makes the real
          // move with its own checks.
          platform::dos_setdisk(session.current_drive);
        }
      }
      if (go_on && enter_directory(path) == 0) {
        command_io.lines(2, 0);
        command_io.print("\t\tDirectory change successful");
        command_io.lines(1, 0);
      }
    }
  }
  if (session.expert_mode == 0) command_io.press_enter(120000);
  clear_buffer(response_size, session.response);
}
