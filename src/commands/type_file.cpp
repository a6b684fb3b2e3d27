#include "commands/type_file.h"

#include <cstdio>
#include <cstring>

#include "commands/chained_argument.h"
#include "commands/command_io.h"
#include "commands/file_names.h"
#include "commands/path_access.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "modem/session_io.h"
#include "platform/dos/dos.h"

namespace {

constexpr int chained_name_size = 40;
constexpr int typed_name_size = 12;
constexpr int file_line_size = 256;  // a file line is read up to 255 characters at a time
// A piece of 255 characters with "\r\n" and the terminator: the session's response buffer is two
// bytes short of that, so the line is built here.
constexpr std::size_t line_buffer_size = file_line_size + 2;
constexpr std::size_t screen_width = 82;
constexpr int page_lines = 20;

int caller_level() {
  if (session.user_index < 0 || session.user_index >= max_users) return 0;
  return settings.users[static_cast<std::size_t>(session.user_index)].security_level;
}

void pause_unless_expert(int32_t timeout_ms) {
  if (session.expert_mode == 0) command_io.press_enter(timeout_ms);
}

// Asks for the name unless it came with the command. False on a time-out.
bool get_name(char* name) {
  if (std::strlen(session.response) > 2) {
    take_chained_argument(session.response, name, 2, chained_name_size);
    return true;
  }
  if (session.expert_mode == 0) {
    command_io.print("\r\n\r\n");
    command_io.print("       Enter the name of the file to be displayed. The output will be\r\n");
    command_io.print("       paused every 21 lines. Attempting to view binary files (.EXE,\r\n");
    command_io.print("       .COM, .ZIP, etc.) will produce VERY unpredictable results!\r\n\r\n");
  } else {
    command_io.lines(1, 0);
  }
  command_io.print("                Enter Filename : ");
  if (session.local_logon != 0) {
    command_io.operator_input(typed_name_size, name);
    return true;
  }
  return command_io.input(typed_name_size, name, echo_plain, 60000) != -1;
}

// Shows the file, pausing when a page of screen lines is full.
void show_file(std::FILE* file) {
  command_io.lines(4, 0);
  int count = 0;
  char line[line_buffer_size];
  for (;;) {
    clear_buffer(sizeof line, line);
    if (std::fgets(line, file_line_size, file) == nullptr) break;
    strip_line_ends(std::strlen(line), line);
    append_text(line, "\r\n");
    command_io.print(line);
    count += screen_lines_of(std::strlen(line));
    if (count > page_lines) {
      if (command_io.ask_continue() == -1) break;
      count = 0;
    }
  }
}

}  // namespace

int screen_lines_of(std::size_t written_length) {
  if (written_length <= screen_width) return 1;
  return static_cast<int>(written_length / screen_width) + 1;
}

void type_file() {
  if (caller_level() < settings.type_level) {
    command_io.lines(1, 1);
    command_io.print("\tSorry! Insufficient security to display a file.");
    command_io.lines(1, 0);
    pause_unless_expert(60000);
    return;
  }
  char name[chained_name_size + 1] = {};
  if (!get_name(name)) return;
  if (check_file_name(name) != 0) return;
  if (is_protected_name(name) && caller_level() < settings.sysop_level) {
    command_io.lines(1, 1);
    command_io.print("\tSorry! Insufficient security to display this file.");
    command_io.lines(1, 0);
    if (settings.log_mode != 0) {
      char line[96];
      std::snprintf(line, sizeof line, "\tType (view) of %s attempted.", name);
      command_io.log_line(line);
    }
    pause_unless_expert(60000);
    return;
  }
  // A link to a file in a directory above the caller's level is a file he cannot find.
  const bool reachable = judge_file(settings, name, caller_level()) == PathVerdict::open;
  std::FILE* file = reachable ? platform::dos_fopen(name, "r") : nullptr;
  if (file == nullptr) {
    char text[96];
    std::snprintf(text, sizeof text, "\t\t%cERROR!! %s%s", 7, name, " not found!!\r\n");
    command_io.lines(2, 0);
    command_io.print(text);
  } else {
    show_file(file);
    std::fclose(file);
  }
  command_io.lines(2, 0);
  pause_unless_expert(120000);
  clear_buffer(response_size, session.response);
}
