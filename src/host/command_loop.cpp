/*
 * Runs a logged-on caller's session: it prompts, reads a line into session.response and passes
 * that one buffer down a chain of separate tests, not an else-if ladder. A branch that has dealt
 * with the line therefore empties it where a later test could match. Each deliberate way out goes
 * through goodbye, whose -1 cancels the exit. Most endings leave their reason in
 * session.pending_reason for the steps after the call to log, while QUIT and W log at once and
 * leave it alone.
 */
#include "host/command_loop.h"

#include <cstring>

#include "chat/operator_chat.h"
#include "commands/directories.h"
#include "commands/prompts.h"
#include "commands/remote_shell.h"
#include "commands/time_and_users.h"
#include "commands/type_file.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "host/journal.h"
#include "log/activity_log.h"
#include "mail/mail.h"
#include "modem/caller_line.h"
#include "modem/modem_commands.h"
#include "modem/session_io.h"
#include "platform/clock/stop_signal.h"
#include "serial/serial_port.h"
#include "transfer/transfer_commands.h"

namespace {

// Stays well below the 128 bytes that empty_response clears.
constexpr int command_chars = 70;

// The last entry has no line end, so the caller types right after "Select : ".
const char* const menu_lines[] = {
    "                          Pelicove V3.31 - Main Menu\r\n",
    "                         ~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n",
    "\r\n",
    "      [D]ownload file         [R]ead mail           [I]nfo on Pelicove\r\n",
    "      [U]pload file           [E]nter a message     [H]elp\r\n",
    "      [C]hange directory      [K]ill messages       [X]pert mode on/off\r\n",
    "      [L]ist directory        [V]iew userlist       [B]ulletin display\r\n",
    "      [T]ype file             [S]hell-to-DOS        [G]oodbye (log off)\r\n",
    "                                                    [O]perator chat\r\n",
    "\r\n",
    "                Select : ",
};

const char* const help_lines[] = {
    "\r\n\r\n",
    "                               Pelicove Help\r\n\r\n",
    "      *D - Download a file from Pelicove to you.\r\n",
    "      *U - Upload a file from you to Pelicove.\r\n",
    "      *C - Change the current Pelicove directory.\r\n",
    "       L - List the contents of the current directory.\r\n",
    "      *T - Type out a file from the current directory to the screen.\r\n",
    "           The file should be a text (ASCII) file.\r\n",
    "      *R - Read Personal or Public mail.\r\n",
    "      *E - Enter a Personal or Public message or SysOp Comment.\r\n",
    "      *K - Kill (delete) Personal mail messages.\r\n",
    "       V - View Pelicove User list.\r\n",
    "       S - Shell-to-DOS.\r\n",
    "       I - Information display about Pelicove.\r\n",
    "       H - Displays this message.\r\n",
    "       X - Toggles Expert mode (full menus) on and off.\r\n",
    "       B - Display the logon Bulletin again.\r\n",
    "       G - Goodbye (Logoff). Exit from Pelicove. \r\n",
    "       O - Page the SysOp for Operator chat.\r\n",
    "               * Command chaining is permitted. Secondary command\r\n",
    "                 or information may be appended, separated by a space.\r\n",
    "              {} Denote default action (<RETURN> selects default).",
    "\r\n",
};

const char* const info_lines[] = {
    "\r\n",
    "\r\n",
    "\r\n",
    "\r\n",
    "                             Pelicove - V3.31\r\n",
    "               A single-line host for file transfer by modem.\r\n",
    "               Free to use, copy and change.\r\n",
    "\r\n",
    "     Pelicove provides easy file transfer between computers, without\r\n",
    "     the overhead of the typical bulletin board programs: log on, list\r\n",
    "     and change directories, download and upload by XMODEM, read and\r\n",
    "     leave mail, and page the operator for a chat.\r\n",
    "\r\n",
    "     Questions and comments: leave a comment to the SysOp (E or G).\r\n",
    "     Running on Linux.\r\n",
    "\r\n",
};

// Needs a user_index of 0 or more; run_call enters the loop only with such an index.
int caller_level() {
  return settings.users[static_cast<std::size_t>(session.user_index)].security_level;
}

// Makes the remaining tests of the pass fail, so a line already handled, or cut off by a time-out,
// is not run as a command.
void empty_response() { clear_buffer(128, session.response); }

// Reads the buffer afresh at each call, so a change made by one branch is seen by the tests after
// it.
char first_letter() { return upper_char(session.response[0]); }

}  // namespace

void show_prompt() {
  if (session.expert_mode == 1) {
    new_lines(1, 0);
    print_text("  D,U,C,L,T,R,E,K,V,I,H,X,B,G,S,O  Select One (? for Help) : ");
    return;
  }
  new_lines(5, 0);
  for (const char* line : menu_lines) print_text(line);
}

void show_help() {
  for (const char* line : help_lines) print_text(line);
  // The full menu follows in this mode and would push the text up the screen; the one-line expert
  // prompt does not need the pause.
  if (session.expert_mode == 0) press_enter(120000);
}

void show_info() {
  for (const char* line : info_lines) print_text(line);
  if (session.expert_mode == 0) press_enter(120000);
}

int goodbye() {
  new_lines(2, 0);
  print_text("    Leave a comment to the SysOp ([Y]/{N}) or [R]eturn to Pelicove?  ");
  char answer[2] = {};
  // A failed or timed-out read counts as No and goes on to the farewell. Only R returns to the
  // host; after a comment the caller still leaves.
  if (input_line(1, answer, echo_plain, 60000) == 0) {
    if (answer[0] == 'Y' || answer[0] == 'y') {
      enter_message(1);
    } else if (answer[0] == 'R' || answer[0] == 'r') {
      return -1;
    }
  }
  // A caller who went at the question (or in his comment) did not say goodbye: he hung up.
  const bool hung_up = session.local_logon == 0 && caller_is_gone();
  new_lines(5, 0);
  display_text_file(goodbye_file, 0);
  new_lines(5, 0);
  // Lets the farewell leave the port before the caller of this function goes on, since the W
  // command hangs up right after it.
  if (session.port != nullptr) wait_transmit_empty(session.port);
  return hung_up ? 1 : 0;
}

void command_loop() {
  bool done = false;
  while (!done) {
    show_prompt();
    const int result = input_line(command_chars, session.response, echo_plain, 120000);

    // Tested ahead of the plain time-out below, because goodbye would put its question to someone
    // who can no longer answer.
    if (result == -1 && (platform::stop_signalled() || caller_is_gone())) {
      // The host is being stopped (a signal) or the caller is gone (the carrier dropped, the modem
      // said "NO CARRIER" or echoes the host's output, or he took no output for a minute): the call
      // ends at once.
      done = true;
      empty_response();
      if (settings.log_mode != 0) session.pending_reason = logoff_abnormal;
    } else if (result == -1) {
      new_lines(1, 1);
      done = true;
      empty_response();
      // A caller who was merely idle still gets the question, and answering R puts him back in the
      // loop with done false again.
      const int said = goodbye();
      if (said == -1) {
        done = false;
      } else if (settings.log_mode != 0) {
        session.pending_reason = said == 1 ? logoff_abnormal : logoff_asleep;
        // A missing carrier outranks the time-out: the call is then logged as lost even if goodbye
        // returned 0.
        if (settings.use_carrier_detect == 1 && session.local_logon == 0) {
          session.carrier_present = static_cast<int16_t>(carrier_detect(session.port));
          if (session.carrier_present == 0) session.pending_reason = logoff_abnormal;
        }
      }
    }

    // Compares only the start of the line, so "quit now" works too. A caller below sysop_level
    // falls through to the next prompt, as no letter test takes Q. stop_requested ends the host
    // itself, not just the call.
    if (starts_with_nocase(session.response, "QUIT") && caller_level() >= settings.sysop_level) {
      empty_response();
      done = true;
      if (goodbye() == -1) {
        done = false;
      } else {
        if (settings.log_mode != 0) log_logoff(logoff_quit);
        session.stop_requested = 1;
        journal_stop_reason("QUIT");
      }
    }

    // Without carrier detection the modem's own message can arrive as if the caller had typed it.
    // A local logon is left out, since no modem speaks there.
    if (std::strncmp(session.response, "NO CARRIER", 10) == 0 && session.local_logon == 0 &&
        settings.use_carrier_detect == 0) {
      empty_response();
      done = true;
      if (settings.log_mode != 0) session.pending_reason = logoff_abnormal;
    }

    // Has to come before the letter tests and empty the line, or the T of "TIME" would start
    // type_file.
    if (equal_nocase(session.response, "TIME")) {
      show_system_time();
      empty_response();
    }

    if (first_letter() == 'B' && display_text_file(bulletin_file, 0) == 0) press_enter(60000);
    if (first_letter() == 'C') change_directory();
    // Only the first letter selects the command, so for "D name" the rest of the line is still in
    // session.response when download_command starts.
    if (first_letter() == 'D') download_command();
    if (first_letter() == 'E') enter_message(0);
    if (first_letter() == 'G') {
      done = true;
      const int said = goodbye();
      if (said == -1) {
        done = false;
      } else if (settings.log_mode != 0) {
        session.pending_reason = said == 1 ? logoff_abnormal : logoff_normal;
      }
    }
    if (first_letter() == 'H' || first_letter() == '?') show_help();
    if (first_letter() == 'I') show_info();
    if (first_letter() == 'K') kill_mail();
    if (first_letter() == 'L') list_directory();
    if (first_letter() == 'O') page_operator();
    if (first_letter() == 'R') read_mail();
    if (first_letter() == 'S') {
      remote_shell();
      // Puts the line back to the speed of this call, which may differ from config_baud.
      if (session.local_logon == 0) serial_set_line(session.port, session.baud_rate, 'N', 8, 1);
    }
    if (first_letter() == 'T') type_file();
    if (first_letter() == 'U') upload_command();
    if (first_letter() == 'V') show_user_list();
    // Ends the call but not the host: reread_pending makes after_call load the tables and the
    // configuration again before the next call. The hang-up comes after goodbye so that the
    // farewell still reaches the caller.
    if (first_letter() == 'W' && caller_level() >= settings.boot_level) {
      done = true;
      if (goodbye() == -1) {
        done = false;
      } else {
        hang_up(session.port);
        if (settings.log_mode != 0) log_logoff(logoff_warm_boot);
        session.reread_pending = 1;
      }
    }
    // Takes effect at the next show_prompt; the waiting loop sets it back to 0 between calls.
    if (first_letter() == 'X') session.expert_mode = session.expert_mode == 0 ? 1 : 0;
  }
}
