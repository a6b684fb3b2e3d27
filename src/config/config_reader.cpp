/*
 * Turns the configuration file into the global settings, one line at a time, and returns 1 when
 * something in it was refused. Both entry points run begin_read, read_lines and finish_read in
 * that order; read_line hands a line to the do_ functions, which write straight into settings. A
 * ReadState carries what this read has met, so that finish_read can tell a missing keyword from a
 * bad one. A first read takes every keyword, while a later one refreshes only those that read_line
 * tests without its first flag. Error text travels in session.error_text.
 */
#include "config/config_reader.h"

#include <cerrno>
#include <cstring>

#include "config/config_fields.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "platform/dos/dos.h"
#include "platform/line/net_address.h"
#include "platform/video/conio.h"

namespace {

constexpr int line_size = config_line_size;

// What one read has seen, for the final checks.
struct ReadState {
  int first_read = 1;
  bool error = false;
  // Ends the loop over the lines and the keyword tests of the current line. error alone only makes
  // the result 1 and lets the reading go on.
  bool stop = false;
  bool own_message = false;  // a line of the host's own keywords failed: its message stands
  bool file_found = false;
  bool port_read = false;
  bool baud_read = false;
  bool init_read = false;
  bool user_read = false;
  bool start_read = false;
  bool chdir_read = false;
  bool ringback_read = false;
  bool event_read = false;
  // Counts the lines met, refused ones too, so the number in a message is the line's place among
  // the lines of its kind in this read.
  int user_lines = 0;
  int protocol_lines = 0;
};

// A null message leaves error_text as it is: PORT: and BAUD: use this, because their read flag
// stays false and final_checks then supplies the words. A text set here alone, without
// own_message, can still be replaced by final_checks. The stop flag is only ever raised, so a
// later call with stop false does not cancel an earlier stop.
void fail(ReadState& st, const char* message, bool stop) {
  if (message != nullptr) copy_text(session.error_text, message);
  st.error = true;
  if (stop) st.stop = true;
}

// A level keyword: 0-10 is taken, anything else gives out_of_range.
int16_t level_value(const char* value, int16_t out_of_range) {
  long n = config_number(value);
  return (n >= 0 && n <= 10) ? static_cast<int16_t>(n) : out_of_range;
}

// Only the character directly after the keyword counts: with column 5, "CHAT:Y" is yes, while
// "CHAT: Y" and a line that ends at the colon are no. The length is tested first so that the index
// stays inside the text.
bool yes(const char* line, int column) {
  return static_cast<int>(std::strlen(line)) > column && (line[column] == 'Y' || line[column] == 'y');
}

// A modem string: cut at "#", trimmed, with a carriage return appended.
void modem_string(const char* line, int column, char* field, int capacity) {
  // extract_string_value cuts and shifts its buffer, so it gets a copy; read_line goes on testing
  // the original line against the remaining keywords.
  char value[line_size];
  copy_text(value, sizeof value, line);
  extract_string_value(value, capacity, column);
  copy_text(field, static_cast<std::size_t>(capacity), value);
  append_text(field, static_cast<std::size_t>(capacity), "\r");
}

// The message for a line that the reader cannot use, naming the keyword and the line's text. The
// reading stops, and the message is the one reported wherever the line stands in the file: the
// final checks' messages about required keywords that were not read (because the reading stopped)
// would only hide it.
void fail_line(ReadState& st, const char* what, const char* line) {
  char text[line_size];
  copy_text(text, sizeof text, line);
  strip_line_ends(std::strlen(text), text);
  char message[error_text_size];
  std::snprintf(message, sizeof message, "%s: %s", what, text);
  fail(st, message, true);
  st.own_message = true;
}

// Path and level of ACCESS: and UPLOAD_DIR: lines. Returns false (with the error noted) when the
// line has no comma or the path does not fit.
bool path_and_level(ReadState& st, const char* keyword, const char* line, int column, char* path,
                    std::size_t capacity, long* level) {
  const char* value = line + column;
  const char* comma = std::strchr(value, ',');
  if (comma == nullptr) {
    char what[40];
    std::snprintf(what, sizeof what, "No comma in %s line", keyword);
    fail_line(st, what, line);
    return false;
  }
  std::size_t length = static_cast<std::size_t>(comma - value);
  // One closing backslash is dropped, but a path of three characters or fewer keeps it, since
  // "C:\" without it no longer names the root. "C:\DOS\" has seven characters and becomes
  // "C:\DOS".
  if (length > 3 && value[length - 1] == '\\') --length;
  // The extra one is the terminator, so a path of exactly capacity characters is refused too.
  if (length + 1 > capacity) {
    char what[40];
    std::snprintf(what, sizeof what, "Path too long in %s line", keyword);
    fail_line(st, what, line);
    return false;
  }
  std::memcpy(path, value, length);
  path[length] = '\0';
  *level = 0;
  for (const char* p = comma + 1; *p >= '0' && *p <= '9'; ++p) {
    // The value stops growing at four digits: 12345 ends as 1234, which is still outside 0-10 and
    // cannot overflow.
    if (*level < 1000) *level = *level * 10 + (*p - '0');
  }
  return true;
}

// True when the character ends a field (so a field that filled its capacity was not longer).
bool field_ends_at(const char* line, int position, bool blanks_separate) {
  if (position < 0) return true;
  char c = line[position];
  return c == '\0' || c == ',' || c == '#' || c == '\r' || c == '\n' || (blanks_separate && c == ' ');
}

// Reads a field of at most capacity - 1 characters; sets *too_long when the value is longer. A
// field that fills its capacity exactly is followed by its separator, which is passed over so that
// it does not read as an empty next field.
int field(int position, const char* line, char* dest, int capacity, bool blanks_separate, bool* too_long) {
  clear_buffer(static_cast<std::size_t>(capacity), dest);
  int next = extract_field(position, line, dest, capacity - 1, blanks_separate ? 1 : 0);
  // The length can be taken with strlen because the buffer was cleared and at most capacity - 1
  // characters were stored.
  if (next >= 0 && static_cast<int>(std::strlen(dest)) == capacity - 1) {
    const char c = line[next];
    if (c == ',' || (blanks_separate && c == ' ')) return next + 1;
    if (!field_ends_at(line, next, blanks_separate)) *too_long = true;
  }
  return next;
}

void do_port(ReadState& st, const char* line) {
  long n = config_number(line + 5);
  if (n < 1 || n > 4) {
    // No text is given: port_read stays false, and final_checks reports the invalid port.
    fail(st, nullptr, true);
    return;
  }
  settings.com_port = static_cast<int16_t>(n);
  st.port_read = true;
}

void do_irq(ReadState& st, const char* line) {
  long n = config_number(line + 4);
  if (n != 2 && n != 3 && n != 4 && n != 5 && n != 7) {
    fail(st, "Illegal Interrupt specified.", true);
    return;
  }
  // On the PC, hardware interrupts 0 to 7 arrive at vectors 8 to 15, so IRQ 4 is stored as 12.
  settings.irq_vector = static_cast<int16_t>(n + 8);
}

void do_baud(ReadState& st, const char* line) {
  char rate[7];
  char word[line_size];
  bool too_long = false;
  // Six characters hold the longest rate. In "BAUD:115200 LOCK" the rate fills them all, and
  // field() steps over the blank, so the next call finds LOCK and not an empty word. When the line
  // ends after the rate, pos is -1 and word stays empty.
  int pos = field(5, line, rate, sizeof rate, true, &too_long);
  bool long_word = false;
  field(pos, line, word, sizeof word, true, &long_word);
  if (starts_with_nocase(word, "LOCK")) settings.baud_locked = 1;
  static constexpr long rates[] = {300, 1200, 2400, 4800, 7200, 9600, 14400, 19200, 38400, 57600, 115200};
  // A rate longer than its six characters (1152000) is no rate at all, not its first six digits.
  const long n = too_long ? 0 : config_number(rate);
  // Only an exact match sets baud_read; anything else, such as 12000, falls through to the stop
  // below.
  for (long r : rates) {
    if (n == r) {
      settings.config_baud = static_cast<int32_t>(n);
      st.baud_read = true;
      return;
    }
  }
  fail(st, nullptr, true);
}

void do_event(ReadState& st, const char* line) {
  // The flag belongs to this read, so the same line met again in a later read is not a duplicate.
  // The error does not stop the reading, and the end of the file overwrites error_text, so the
  // text goes to the console here.
  if (st.event_read) {
    settings.event_defined = -1;
    fail(st, nullptr, false);
    platform::ConPriority error(platform::LinePriority::error);
    platform::con_printf("More than one EVENT: line\n");
    return;
  }
  st.event_read = true;
  const char* v = line + 6;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (std::strlen(v) < 4) {
    // An hour of -2 marks a time that could not be used, and final_checks looks for it; -1, set by
    // begin_read, means that there was no event line.
    settings.event_hour = -2;
    return;
  }
  settings.event_defined = 1;
  if (!digit(v[0]) || !digit(v[1]) || !digit(v[2]) || !digit(v[3])) {
    settings.event_hour = -2;
    return;
  }
  // "0230" gives hour 2 and minute 30; "2460" gives 24 and 60 and is refused by the range test.
  int hour = (v[0] - '0') * 10 + (v[1] - '0');
  int minute = (v[2] - '0') * 10 + (v[3] - '0');
  if (hour > 23 || minute > 59) {
    settings.event_hour = -2;
    return;
  }
  settings.event_hour = static_cast<int16_t>(hour);
  settings.event_minute = static_cast<int16_t>(minute);
}

void do_start(ReadState& st, const char* line) {
  char value[path_size] = {};
  std::size_t n = 0;
  // Copying ends at the first character outside printable ASCII, which takes off the line end. The
  // last byte is left alone, and since value began as zeros it is the terminator.
  for (const char* p = line + 6; n + 1 < sizeof value && *p >= 0x20 && *p <= 0x7E; ++p) value[n++] = *p;
  copy_text(settings.start_dir, value);
  // Only a path with a drive, such as "C:\HOST", counts as read. Without the colon start_read
  // stays false and a first read ends with the missing directory message.
  if (settings.start_dir[1] == ':') {
    st.start_read = true;
    copy_text(session.current_dir, settings.start_dir);
  }
}

void do_access(ReadState& st, const char* line) {
  if (std::strstr(line, "DEFAULT,") != nullptr) {
    // The level starts at index 15, the length of "ACCESS:DEFAULT,".
    long n = static_cast<int>(std::strlen(line)) > 15 ? config_number(line + 15) : 0;
    if (n >= 0 && n <= 10) settings.default_access_level = static_cast<int16_t>(n);
    return;
  }
  // access_last is the index of the last entry in use, not a count, and is -1 for an empty list;
  // the next free slot is therefore one above it.
  if (settings.access_last + 1 >= max_accesses) {
    fail(st, "Too many Accesses defined.", true);
    return;
  }
  AccessEntry& entry = settings.accesses[static_cast<std::size_t>(settings.access_last + 1)];
  long level = 0;
  if (!path_and_level(st, "ACCESS:", line, 7, entry.path, sizeof entry.path, &level)) return;
  // A level above 10 drops the entry without an error: the slot is blanked and access_last does
  // not move, so the next line uses the same slot.
  if (level < 0 || level > 10) {
    entry.path[0] = '\0';
    return;
  }
  entry.level = static_cast<int16_t>(level);
  // Moved last, so an entry comes into use only when its path and level are both filled in.
  ++settings.access_last;
}

void do_external(ReadState& st, const char* line) {
  const int number = ++st.protocol_lines;
  // Lines beyond the table's size are ignored without an error, and the reading continues.
  if (number > max_protocols) return;
  char name[34];
  char download[9];
  char upload[9];
  bool too_long = false;
  // Blanks do not separate here, so a protocol's name may contain them; only commas part the three
  // fields.
  int pos = field(9, line, name, sizeof name, false, &too_long);
  pos = field(pos, line, download, sizeof download, false, &too_long);
  field(pos, line, upload, sizeof upload, false, &too_long);
  if (download[0] == '\0' || upload[0] == '\0' || too_long) {
    char message[error_text_size];
    std::snprintf(message, sizeof message, "Error in External Protocol #%d", number);
    fail(st, message, false);
    // Printed at once, because the reading goes on and read_config_line puts its own text into
    // error_text at the end of the file.
    platform::ConPriority error(platform::LinePriority::error);
    platform::con_printf("%s\n", message);
    return;
  }
  // The index moves only for a line that passed, so a refused line uses up a number but no slot.
  ExternalProtocol& p = settings.protocols[static_cast<std::size_t>(++settings.protocol_last)];
  std::snprintf(p.display_name, sizeof p.display_name, " %s ", name);
  copy_text(p.download_batch, download);
  copy_text(p.upload_batch, upload);
}

void do_user(ReadState& st, const char* line) {
  // Set before the line is checked, so a faulty account is not reported as a file without users.
  st.user_read = true;
  const int number = ++st.user_lines;
  if (settings.user_count >= max_users) {
    fail(st, "Too many users defined.", true);
    return;
  }
  UserAccount& u = settings.users[static_cast<std::size_t>(settings.user_count)];
  char level[4];
  bool too_long = false;
  // The fields are read straight into the free slot at user_count. Each single blank or comma ends
  // a field, so two blanks between the names give an empty last name and the line is refused.
  int pos = field(5, line, u.first_name, sizeof u.first_name, true, &too_long);
  pos = field(pos, line, u.last_name, sizeof u.last_name, true, &too_long);
  pos = field(pos, line, u.password, sizeof u.password, true, &too_long);
  field(pos, line, level, sizeof level, true, &too_long);
  // A missing level leaves an empty text, which config_number reads as 0.
  long n = config_number(level);
  if (u.first_name[0] == '\0' || u.last_name[0] == '\0' || u.password[0] == '\0' || n < 0 || n > 10 ||
      too_long) {
    char message[error_text_size];
    std::snprintf(message, sizeof message, "Error in user account #%d", number);
    // The slot already holds parts of the refused line, so they are wiped; user_count has not
    // moved, and the slot stays outside the list.
    u.first_name[0] = u.last_name[0] = u.password[0] = '\0';
    fail(st, message, true);
    return;
  }
  u.security_level = static_cast<int16_t>(n);
  build_mailbox_name(u);
  ++settings.user_count;
}

}  // namespace

namespace {

// DEVICE: where the port's line goes: a tty path, or telnet:[ADDR:]PORT / tcp:[ADDR:]PORT for the
// built-in virtual modem, ADDR a numeric IPv4 address or an IPv6 one in brackets ([::1], [::]).
void do_device(ReadState& st, const char* line) {
  // The value is cut out of a copy, because fail_line needs the whole line for its message.
  char value[line_size];
  copy_text(value, sizeof value, line);
  extract_string_value(value, line_size, 7);
  if (value[0] == '/') {
    settings.device_kind = DeviceKind::tty;
    copy_text(settings.device_path, value);
    return;
  }
  DeviceKind kind;
  const char* rest;
  if (starts_with_nocase(value, "telnet:")) {
    kind = DeviceKind::telnet;
    rest = value + 7;
  } else if (starts_with_nocase(value, "tcp:")) {
    kind = DeviceKind::tcp;
    rest = value + 4;
  } else {
    fail_line(st, "Unknown DEVICE", line);
    return;
  }
  // [ADDR]:PORT (an IPv6 address in brackets), ADDR:PORT (IPv4) or PORT alone.
  char host[sizeof settings.device_host] = "127.0.0.1";
  // With a port alone, as in "telnet:2323", address stays null and host keeps the loopback address
  // it was given above.
  const char* port_text = rest;
  const char* address = nullptr;
  std::size_t length = 0;
  if (rest[0] == '[') {
    const char* close = std::strchr(rest, ']');
    if (close == nullptr || close[1] != ':') {
      fail_line(st, "Bad DEVICE address", line);
      return;
    }
    // "[::1]:2323" gives the address "::1" with length 3 and the port text "2323"; the brackets
    // are left out of host.
    address = rest + 1;
    length = static_cast<std::size_t>(close - address);
    port_text = close + 2;
  } else if (const char* colon = std::strchr(rest, ':'); colon != nullptr) {
    // A second colon means an IPv6 address, and without brackets its end cannot be told from the
    // port.
    if (std::strchr(colon + 1, ':') != nullptr) {
      fail_line(st, "IPv6 address without brackets in DEVICE", line);
      return;
    }
    address = rest;
    length = static_cast<std::size_t>(colon - rest);
    port_text = colon + 1;
  }
  if (address != nullptr) {
    // length does not count the terminator, hence the extra one before the copy into host.
    if (length == 0 || length + 1 > sizeof host) {
      fail_line(st, "Bad DEVICE address", line);
      return;
    }
    std::memcpy(host, address, length);
    host[length] = '\0';
  }
  long port = 0;
  // An empty port text counts as not numeric, so "telnet:" is refused.
  bool digits = *port_text != '\0';
  for (const char* p = port_text; *p != '\0'; ++p) {
    // The number stops growing once it passes 65535: 99999999 ends as 99999, which the range test
    // refuses. A character that is not a digit refuses the whole text.
    if (*p < '0' || *p > '9') digits = false;
    else if (port <= 65535) port = port * 10 + (*p - '0');
  }
  if (!digits || port < 1 || port > 65535) {
    fail_line(st, "Bad DEVICE port", line);
    return;
  }
  sockaddr_storage numeric{};
  socklen_t numeric_length = 0;
  if (!platform::numeric_address(host, static_cast<uint16_t>(port), numeric, numeric_length)) {
    fail_line(st, "Bad DEVICE address", line);
    return;
  }
  // The settings are written only after every check has passed, so a refused line leaves the
  // earlier device in place.
  settings.device_kind = kind;
  copy_text(settings.device_host, host);
  settings.device_port = static_cast<uint16_t>(port);
}

// LOCKOUT:failures,minutes (or LOCKOUT:0, off) for the virtual modem's refusal of an address
// after failed logons.
void do_lockout(ReadState& st, const char* line) {
  const char* value = line + 8;
  // Stays -1 when no digit follows the keyword, which tells an empty value from an explicit 0.
  long failures = -1;
  long minutes = 10;
  const char* p = value;
  if (*p >= '0' && *p <= '9') {
    failures = 0;
    for (; *p >= '0' && *p <= '9'; ++p) failures = failures < 1000 ? failures * 10 + (*p - '0') : failures;
  }
  if (*p == ',') {
    minutes = 0;
    const char* digits = ++p;
    for (; *p >= '0' && *p <= '9'; ++p) minutes = minutes < 100000 ? minutes * 10 + (*p - '0') : minutes;
    // A comma with no digit after it is an error, not 0 minutes.
    if (p == digits) minutes = -1;
  } else if (failures != 0) {
    minutes = -1;  // the minutes are needed unless the lockout is off
  }
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  // After the numbers only blanks, a line end or a "#" comment may follow; other text refuses the
  // line.
  if (failures < 0 || failures > 99 || minutes < 1 || minutes > 1440 || (*p != '\0' && *p != '#')) {
    fail_line(st, "Bad LOCKOUT", line);
    return;
  }
  settings.lockout_failures = static_cast<int16_t>(failures);
  settings.lockout_minutes = static_cast<int16_t>(minutes);
}

// DRIVE:D,/host/dir maps a drive letter to a host directory.
void do_drive(ReadState& st, const char* line) {
  char value[line_size];
  copy_text(value, sizeof value, line);
  extract_string_value(value, line_size, 6);
  char letter = upper_char(value[0]);
  // The tests run from left to right, so value[1] and value[2] are looked at only when the
  // characters before them are there. "d,/srv/files" maps drive D to "/srv/files".
  if (letter < 'A' || letter > 'Z' || value[1] != ',' || value[2] == '\0') {
    fail_line(st, "Bad DRIVE", line);
    return;
  }
  char why[error_text_size] = {};
  // The mapping is made while the file is being read, not after the final checks.
  if (!platform::dos_map_drive(letter, value + 2, why, sizeof why)) {
    // The wording depends on the text left in why: any reason without "not a directory" is
    // reported as a directory not found.
    fail_line(st, std::strstr(why, "not a directory") != nullptr ? "Not a directory in DRIVE: line"
                                                                   : "Directory not found in DRIVE: line",
              line);
  }
}

bool keyword(const char* line, const char* word) { return starts_with_nocase(line, word); }

// Tests one line against every keyword in turn.
void read_line(ReadState& st, const char* line) {
  // On a later read only EVENT:, ACCESS:, USER:, LOG: and UPLOAD_DIR: have an effect. A keyword
  // that should follow changes to the file must be tested without this flag, and if it adds to a
  // list, begin_read must empty that list.
  const bool first = st.first_read == 1;
  if (first && keyword(line, "DBUG")) settings.debug = 1;
  if (first && keyword(line, "PORT:")) do_port(st, line);
  // A handler may have ended the reading; returning here keeps the rest of the tests from running
  // after a stop.
  if (st.stop) return;
  if (first && keyword(line, "IRQ:")) do_irq(st, line);
  if (st.stop) return;
  if (first && keyword(line, "BAUD:")) do_baud(st, line);
  if (st.stop) return;
  if (first && keyword(line, "RINGBACK:")) {
    settings.ringback = yes(line, 9) ? 1 : 0;
    st.ringback_read = true;
  }
  if (first && keyword(line, "FAX:") && yes(line, 4)) settings.fax_mode = 1;
  if (first && keyword(line, "ISDN:") && yes(line, 5)) settings.isdn_mode = 1;
  if (first && keyword(line, "INIT:")) {
    modem_string(line, 5, settings.init_string, sizeof settings.init_string);
    st.init_read = true;
  }
  if (first && keyword(line, "RESET:")) modem_string(line, 6, settings.reset_string, sizeof settings.reset_string);
  if (first && keyword(line, "HANGUP:")) {
    modem_string(line, 7, settings.hangup_string, sizeof settings.hangup_string);
    settings.hangup_defined = 1;
  }
  if (first && keyword(line, "BOOT:")) settings.boot_level = level_value(line + 5, level_nobody);
  if (first && keyword(line, "OVERWRITE:")) settings.overwrite_level = level_value(line + 10, level_nobody);
  if (first && keyword(line, "SYSOP:")) settings.sysop_level = level_value(line + 6, level_nobody);
  if (first && keyword(line, "VIEW:")) settings.view_level = level_value(line + 5, level_nobody);
  // The colon belongs to the keyword, so an UPLOAD_DIR: line does not match here.
  if (first && keyword(line, "UPLOAD:")) settings.upload_level = level_value(line + 7, 0);
  if (first && keyword(line, "CHAT:")) settings.chat_enabled = yes(line, 5) ? 1 : 0;
  if (first && keyword(line, "SHELL:")) settings.shell_level = level_value(line + 6, level_nobody);
  if (first && keyword(line, "TYPE:")) settings.type_level = level_value(line + 5, 0);
  if (keyword(line, "EVENT:")) do_event(st, line);
  if (first && keyword(line, "START:")) do_start(st, line);
  if (first && keyword(line, "CHDIR:")) {
    settings.chdir_level = level_value(line + 6, level_nobody);
    st.chdir_read = true;
  }
  if (keyword(line, "ACCESS:")) do_access(st, line);
  if (st.stop) return;
  if (first && keyword(line, "EXTERNAL:")) do_external(st, line);
  if (keyword(line, "USER:")) do_user(st, line);
  if (st.stop) return;
  if (first && keyword(line, "CARRIER:")) settings.use_carrier_detect = yes(line, 8) ? 1 : 0;
  if (keyword(line, "LOG:")) {
    const char c = static_cast<int>(std::strlen(line)) > 4 ? line[4] : '\0';
    // Y gives 1, V gives 2, and anything else, an empty value included, gives 0.
    settings.log_mode = (c == 'Y' || c == 'y') ? 1 : (c == 'V' || c == 'v') ? 2 : 0;
  }
  if (first && keyword(line, "DOWNLOAD:")) settings.download_level = level_value(line + 9, 0);
  if (first && keyword(line, "PRIVATE:")) settings.private_level = level_value(line + 8, 0);
  if (first && keyword(line, "PUBLIC:")) settings.public_level = level_value(line + 7, 0);
  if (first && keyword(line, "NOPRIME")) settings.prime_transmitter = 0;
  if (keyword(line, "UPLOAD_DIR:")) {
    long level = 0;
    if (!path_and_level(st, "UPLOAD_DIR:", line, 11, settings.upload_dir, sizeof settings.upload_dir, &level)) return;
    settings.upload_dir_level = (level >= 0 && level <= 10) ? static_cast<int16_t>(level) : 0;
    settings.upload_dir_defined = 1;
  }
  if (first && keyword(line, "MIRROR:")) settings.mirror_screen = yes(line, 7) ? 1 : 0;
  if (first && keyword(line, "DEVICE:")) do_device(st, line);
  if (st.stop) return;
  if (first && keyword(line, "DRIVE:")) do_drive(st, line);
  if (st.stop) return;
  if (first && keyword(line, "LOCKOUT:")) do_lockout(st, line);
}

// The checks after a first read; only the first that applies is reported.
void final_checks(ReadState& st) {
  if (st.own_message) return;
  const char* message = nullptr;
  char unable[40];
  if (!st.file_found) {
    // message will point into unable, so that buffer must last until fail has copied the text.
    std::snprintf(unable, sizeof unable, "Unable to find %s", config_file_name);
    message = unable;
  } else if (!st.port_read) {
    message = "Invalid COM Port";
  } else if (!st.baud_read) {
    message = "Invalid Baud Rate";
  } else if (!st.init_read && settings.isdn_mode == 0) {
    message = "Missing Modem Initialization string";
  } else if (!st.user_read) {
    message = "No Users Defined";
  } else if (!st.start_read) {
    message = "No Start-Up directory assigned";
  } else if (settings.event_hour == -2) {
    message = "Error in Event time";
  } else if (settings.fax_mode == 1) {
    if (settings.ringback == 1) message = "Cannot put FAX/Modem in Ringback mode";
  } else if (settings.isdn_mode == 1) {
    if (settings.ringback == 1) {
      message = "Cannot put ISDN in Ringback mode";
    } else if (settings.hangup_defined == 1) {
      message = "Cannot define hangup string for ISDN";
    }
  }
  if (message != nullptr) fail(st, message, false);
}

void begin_read(ReadState& st, int first_read) {
  st.first_read = first_read;
  settings.debug = 0;
  settings.event_hour = -1;
  settings.event_minute = -1;
  // USER: and ACCESS: lines add to their lists, so without this a second read would append the
  // same entries again. Event and log settings are cleared so that a line removed from the file
  // loses its effect.
  if (first_read == 0) {
    settings.user_count = 0;
    settings.access_last = -1;
    settings.event_defined = 0;
    settings.log_mode = 0;
  }
}

// read_config_line writes its error text at an ordinary end of file as well, so error_text means
// something only when the read returns 1.
void read_lines(ReadState& st, std::FILE* file) {
  st.file_found = true;
  char line[line_size];
  while (!st.stop && read_config_line(file, line) == 0) read_line(st, line);
}

int finish_read(ReadState& st) {
  if (st.first_read == 1) {
    // The checks come before the defaults. With ringback already set to 1, a FAX:Y file without a
    // RINGBACK: line would be refused as a clash.
    final_checks(st);
    if (!st.ringback_read) settings.ringback = 1;
    if (!st.chdir_read) settings.chdir_level = level_unset;
  }
  return st.error ? 1 : 0;
}

}  // namespace

// Reads from a stream the caller opened and still has to close. A null file counts as not found.
// Unlike read_config, it neither changes directory nor prints the error.
int read_config_file(std::FILE* file, int first_read) {
  ReadState st;
  begin_read(st, first_read);
  if (file != nullptr) {
    read_lines(st, file);
  } else {
    st.error = true;
  }
  return finish_read(st);
}

int read_config(int first_read) {
  ReadState st;
  begin_read(st, first_read);
  bool can_read = true;
  // A later read can start from any directory, so the drive and directory of the start are
  // restored before the file is opened. If that fails the file is not touched, and the result is
  // 1.
  if (first_read == 0) {
    platform::dos_setdisk(session.boot_drive);
    copy_text(session.current_dir, session.boot_dir);
    if (platform::dos_chdir(session.boot_dir) != 0) {
      fail(st, "Error accessing Start-up directory!", true);
      can_read = false;
    }
  }
  if (can_read) {
    std::FILE* file = platform::dos_fopen(config_file_name, "r");
    if (file != nullptr) {
      read_lines(st, file);
      std::fclose(file);
    } else {
      // No text is set here; on a first read final_checks finds file_found false and names the
      // file.
      st.error = true;
    }
  }
  // Must come before the printing, because the final checks may still change error_text and the
  // result.
  int result = finish_read(st);
  if (result != 0) {
    platform::ConPriority error(platform::LinePriority::error);
    platform::con_printf("Config file error occurred\n");
    platform::con_printf("%s\n", session.error_text);
  }
  return result;
}
