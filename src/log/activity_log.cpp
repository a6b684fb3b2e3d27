#include "log/activity_log.h"

#include <cstring>
#include <ctime>

#include "config/text.h"
#include "log/file_rewrite.h"
#include "config/session_state.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/video/conio.h"

namespace {

constexpr std::size_t log_event_size = 256;

bool file_exists(const char* path) { return platform::dos_file_exists(path); }

const char* logoff_format(int reason) {
  switch (reason) {
    case logoff_normal: return "\tOff normally on %s";
    case logoff_abnormal: return "\tOff abnormally on %s";
    case logoff_asleep: return "\tFell asleep on %s";
    case logoff_no_line: return nullptr;
    case logoff_warm_boot: return "\tWarm Boot executed on %s";
    case logoff_quit: return "\tPelicove execution stopped via QUIT on %s";
    default: return "\tUnknown logoff on %s";
  }
}

// The log's lines are the call's events, and the host's output carries them (without their tabs
// and line ends) even while it keeps what callers type out.
void show_event(const char* text) {
  while (*text == '\n' || *text == '\t') ++text;
  char line[log_event_size];
  copy_text(line, sizeof line, text);
  strip_line_ends(std::strlen(line), line);
  platform::con_plain_line(line);
}

}  // namespace

void commit_file(std::FILE* stream) { platform::dos_commit(stream); }

void format_time_stamp(char* out, std::size_t size) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm t = platform::local_time();
  std::snprintf(out, size, "%s %s %02d %02d:%02d:%02d %4d\n", days[t.tm_wday % 7], months[t.tm_mon % 12],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

int merge_session_log() {
  char tmp_path[path_size + 16];
  char log_path[path_size + 16];
  boot_dir_path(session_log_name, tmp_path, sizeof tmp_path);
  boot_dir_path(log_file_name, log_path, sizeof log_path);
  // The first block: the rename alone makes it the log, in one step.
  if (!file_exists(log_path)) return platform::dos_replace(tmp_path, log_path) == 0 ? 0 : -1;
  // The block and the old log go into a new log that replaces the old one only once it is wholly on
  // disk; until then both files stay as they were, and a failed merge is tried again next time.
  FileRewrite merged(log_path);
  merged.copy_text(tmp_path);
  merged.copy_text(log_path);
  if (merged.finish() != 0) return -1;
  return platform::dos_remove(tmp_path) == 0 ? 0 : -1;
}

void open_session_log() {
  if (session.log_file != nullptr) {
    std::fclose(session.log_file);
    session.log_file = nullptr;
  }
  char tmp_path[path_size + 16];
  boot_dir_path(session_log_name, tmp_path, sizeof tmp_path);
  if (file_exists(tmp_path) && merge_session_log() != 0) {
    // The left-over block could not be merged; keep adding to it rather than lose anything.
  }
  session.log_file = platform::dos_fopen(tmp_path, "a");
}

void log_logon(char* first_name, char* last_name) {
  char stamp[40];
  format_time_stamp(stamp, sizeof stamp);
  open_session_log();
  if (session.log_file == nullptr) return;
  upcase_in_place(first_name);
  upcase_in_place(last_name);
  char line[log_event_size];
  if (session.local_logon != 0) {
    std::snprintf(line, sizeof line, "\n%s %s on locally on %s", first_name, last_name, stamp);
  } else {
    std::snprintf(line, sizeof line, "\n%s %s on at %ld on %s", first_name, last_name,
                  static_cast<long>(session.baud_rate), stamp);
  }
  std::fputs(line, session.log_file);
  commit_file(session.log_file);
  show_event(line);
}

void write_log_line(const char* text) {
  if (session.log_file == nullptr) return;
  std::fputs(text, session.log_file);
  commit_file(session.log_file);
  show_event(text);
}

void log_logoff(int reason) {
  char stamp[40];
  format_time_stamp(stamp, sizeof stamp);
  if (session.log_file == nullptr) return;
  if (const char* format = logoff_format(reason); format != nullptr) {
    char line[log_event_size];
    std::snprintf(line, sizeof line, format, stamp);
    std::fputs(line, session.log_file);
    show_event(line);
  }
  commit_file(session.log_file);
  std::fclose(session.log_file);
  session.log_file = nullptr;
  merge_session_log();
}

void close_session_log() {
  if (session.log_file == nullptr) return;
  std::fclose(session.log_file);
  session.log_file = nullptr;
}
