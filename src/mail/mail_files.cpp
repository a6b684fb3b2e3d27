#include "mail/mail_files.h"

#include <cstdio>
#include <cstring>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "log/activity_log.h"
#include "log/file_rewrite.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::size_t mailbox_max = 8;

bool mailbox_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

bool mailbox_name_usable(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length == 0 || length > mailbox_max) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (!mailbox_char(name[i])) return false;
  }
  return true;
}

void mail_file_path(const char* name, char* out, std::size_t size) { boot_dir_path(name, out, size); }

bool mail_file_name(int kind, int user, char* out, std::size_t size) {
  clear_buffer(size, out);
  switch (kind) {
    case mail_public: copy_text(out, size, public_mail_file); return true;
    case mail_comment: copy_text(out, size, comment_mail_file); return true;
    case mail_personal: break;
    default: return false;
  }
  if (user < 0 || user >= settings.user_count || user >= max_users) return false;
  const char* mailbox = settings.users[static_cast<std::size_t>(user)].mailbox_name;
  if (!mailbox_name_usable(mailbox)) return false;
  copy_text(out, size, mailbox);
  append_text(out, size, mail_extension);
  upcase_in_place(out);  // as DOS names the file whatever case the configuration used
  return true;
}

bool mail_file_exists(const char* path) {
  std::FILE* file = platform::dos_fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

void format_mail_date(char* out, std::size_t size) {
  format_time_stamp(out, size);
  strip_line_ends(std::strlen(out), out);
}

int format_message(const char* first_name, const char* last_name, const char* date,
                   const char (*lines)[msg_line_size], int last, char* out, std::size_t size) {
  std::size_t used = 0;
  auto add = [&](const char* text, std::size_t length) {
    if (used + length >= size) return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
  };
  auto add_line = [&](const char* text) {
    return add(text, std::strlen(text)) && add("\r\n", 2);
  };
  char header[msg_line_size + 64];
  std::snprintf(header, sizeof header, "FROM: %s %s on %s", first_name, last_name, date);
  if (size == 0 || !add_line(header) || !add_line("") || !add_line("")) return -1;
  for (int i = 0; i <= last && i < msg_line_count; ++i) {
    // A text line that begins with "." gets one more in front, so that it cannot end the message.
    if (lines[i][0] == '.' && !add(".", 1)) return -1;
    // A stored line never holds more than its buffer, even when the buffer lost its terminator.
    if (!add(lines[i], strnlen(lines[i], msg_line_size - 1)) || !add("\r\n", 2)) return -1;
  }
  if (!add_line(".")) return -1;
  return static_cast<int>(used);
}

int append_message(const char* name, const char (*lines)[msg_line_size], int last) {
  const int user = session.user_index;
  const bool known = user >= 0 && user < settings.user_count && user < max_users;
  const UserAccount* sender = known ? &settings.users[static_cast<std::size_t>(user)] : nullptr;
  char date[40];
  format_mail_date(date, sizeof date);
  char message[msg_line_count * (msg_line_size + 2) + 256];
  const int length = format_message(sender != nullptr ? sender->first_name : "",
                                    sender != nullptr ? sender->last_name : "", date, lines, last,
                                    message, sizeof message);
  if (length < 0) return -1;
  char path[path_size + mail_name_size + 2];
  mail_file_path(name, path, sizeof path);
  // The file with the message added replaces the old one only once it is wholly on disk, so a full
  // disk never leaves half a message behind. As DOS text mode appends, a Ctrl-Z that ends the old
  // file is written over, not left in front of the new message where it would hide it.
  FileRewrite file(path);
  file.copy_bytes_before_eof_mark(path);
  file.add(message, static_cast<std::size_t>(length));
  return file.finish();
}
