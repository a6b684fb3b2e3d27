// The activity log: who called, at what speed, what they did and how the call ended.
//
// PELICOVE.TMP in the start-up directory holds the lines of the call in progress and is committed
// to disk after every line, so a crash loses nothing already written. At the end of the call its
// lines are put in front of PELICOVE.LOG, which therefore reads newest call first. A PELICOVE.TMP
// found later is the block of a call that never ended properly and is merged the same way.
#pragma once

#include <cstddef>
#include <cstdio>

enum LogoffReason : int {
  logoff_normal = 0,
  logoff_abnormal = 1,
  logoff_asleep = 2,
  logoff_no_line = 4,
  logoff_warm_boot = 6,
  logoff_quit = 7,
};

constexpr const char* log_file_name = "PELICOVE.LOG";
constexpr const char* session_log_name = "PELICOVE.TMP";

// Flushes the stream and commits the file's contents and length to disk.
void commit_file(std::FILE* stream);

// Merges a left-over PELICOVE.TMP, then opens a fresh one as log_file.
void open_session_log();

// Puts PELICOVE.TMP in front of PELICOVE.LOG, which it then becomes. The merged log replaces the
// old one only once every write, the flush and the fsync succeeded; otherwise nothing is moved or
// removed, so no line is lost and the next merge tries again. Returns 0 on success.
int merge_session_log();

// Opens the session log and writes the logon line; upper-cases both names in place.
void log_logon(char* first_name, char* last_name);

// Appends the text unchanged (the caller supplies tab and line end) and commits it.
void write_log_line(const char* text);

// Writes the logoff line of the reason, closes the session log and merges it.
void log_logoff(int reason);

// Closes a session log left open by a call that ended before its logoff line (lost at the password
// prompt) when the host stops; what it holds is already on disk and is merged at the next start-up,
// as before.
void close_session_log();

// The log's time stamp of a local time, "Sun Jan 05 07:03:09 2026\n".
void format_time_stamp(char* out, std::size_t size);
