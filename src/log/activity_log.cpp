#include "log/activity_log.h"

#include <cstring>
#include <ctime>

#include "config/text.h"
#include "host/session_state.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"

namespace {

constexpr int piece_size = 80;  // a source line is carried over in pieces of at most 79 characters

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

}  // namespace

void boot_dir_path(const char* name, char* out, std::size_t size) {
  copy_text(out, size, session.boot_dir);
  std::size_t length = std::strlen(out);
  if (length == 0 || out[length - 1] != '\\') append_text(out, size, "\\");
  append_text(out, size, name);
}

void commit_file(std::FILE* stream) { platform::dos_commit(stream); }

void format_time_stamp(char* out, std::size_t size) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm t = platform::local_time();
  std::snprintf(out, size, "%s %s %02d %02d:%02d:%02d %4d\n", days[t.tm_wday % 7], months[t.tm_mon % 12],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

int append_file_lines(const char* destination, const char* source) {
  std::FILE* out = platform::dos_fopen(destination, "a");
  if (out == nullptr) return -1;
  std::FILE* in = platform::dos_fopen(source, "r");
  if (in == nullptr) {
    std::fclose(out);
    return -1;
  }
  char piece[piece_size];
  bool ok = true;
  while (std::fgets(piece, sizeof piece, in) != nullptr) {
    if (std::fputs(piece, out) == EOF) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (platform::dos_commit(out) != 0) ok = false;
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : -1;
}

int merge_session_log() {
  char tmp_path[path_size + 16];
  char log_path[path_size + 16];
  boot_dir_path(session_log_name, tmp_path, sizeof tmp_path);
  boot_dir_path(log_file_name, log_path, sizeof log_path);
  if (file_exists(log_path) && append_file_lines(tmp_path, log_path) != 0) return -1;
  // The rename replaces the old log in one step, so there is never a moment without it.
  return platform::dos_replace(tmp_path, log_path) == 0 ? 0 : -1;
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
  if (session.local_logon != 0) {
    std::fprintf(session.log_file, "\n%s %s on locally on %s", first_name, last_name, stamp);
  } else {
    std::fprintf(session.log_file, "\n%s %s on at %ld on %s", first_name, last_name,
                 static_cast<long>(session.baud_rate), stamp);
  }
  commit_file(session.log_file);
}

void write_log_line(const char* text) {
  if (session.log_file == nullptr) return;
  std::fputs(text, session.log_file);
  commit_file(session.log_file);
}

void log_logoff(int reason) {
  char stamp[40];
  format_time_stamp(stamp, sizeof stamp);
  if (session.log_file == nullptr) return;
  if (const char* format = logoff_format(reason); format != nullptr) {
    std::fprintf(session.log_file, format, stamp);
  }
  commit_file(session.log_file);
  std::fclose(session.log_file);
  session.log_file = nullptr;
  merge_session_log();
}
