// The run-time state of the host and of the current call.
//
// One `SessionState` instance (`session`) lives for the whole run; every subsystem reads and writes
// its fields directly. It is a plain record so that the lower layers can include it without
// depending on the host's behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SerialPort;

constexpr int msg_line_count = 20;
constexpr int msg_line_size = 85;
constexpr int path_size = 64;
constexpr int response_size = 256;
constexpr int error_text_size = 80;

// What the prompts of the current call have seen on the caller's line (kept by modem/caller_line).
struct CallerLineState {
  static constexpr int history_size = 2048;
  bool gone;
  bool after_cr;
  int cr_position;
  char line[12];
  int line_length;
  bool line_too_long;
  uint8_t history[history_size];
  uint64_t sent;
  uint64_t expected;
  int run;
  bool run_has_line_end;
  uint8_t previous_match;
  bool last_was_echo;
};

struct SessionState {
  SerialPort* port;           // the open serial port; null until opened
  int16_t local_logon;        // the current call was begun at the console
  int16_t expert_mode;        // short prompt instead of the full menu
  int16_t user_index;         // index in users of the caller logged on; -1 none
  int32_t baud_rate;          // current line speed in bit/s
  int16_t carrier_present;    // last sample of the carrier-detect line
  char response[response_size];  // last modem response or line typed by the caller
  char msg_lines[msg_line_count][msg_line_size];  // message text; scratch for log and status text
  char boot_dir[path_size];   // drive and directory current when the host started
  int16_t boot_drive;         // 0 = A:
  int16_t start_drive;
  char current_dir[path_size];  // the caller's current directory
  int16_t current_drive;
  char error_text[error_text_size];  // message shown when the host stops on a failure
  int16_t call_hour;
  int16_t call_minute;
  int16_t text_colour;
  int16_t frame_colour;
  int16_t title_colour;
  std::FILE* log_file;        // PELICOVE.TMP while a logged call runs; null otherwise

  // Kept by the waiting loop for the whole run; the command loop sets some of them.
  int16_t stop_requested;     // leave the waiting loop at the end of this pass
  int16_t call_active;        // a call is running in this pass
  int64_t call_started_ms;    // monotonic moment the current call began (its logon's limit counts from it)
  int16_t reread_pending;     // W was accepted: re-read the configuration after the call
  int16_t pending_reason;     // logoff reason to log after the call; -1 none
  int16_t fatal_error;        // stop with the abort text

  CallerLineState caller_line;  // reset when a call begins
};

extern SessionState session;

// Records a failure that stops the host: the message goes into error_text and fatal_error is set.
void note_fatal(const char* message);

// out = boot_dir, a backslash unless boot_dir already ends with one, then name.
void boot_dir_path(const char* name, char* out, std::size_t size);
