#include "platform/dos/text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform::dos_detail {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kRawSize = 4096;

struct Stream {
  int fd = -1;
  bool text = false;
  std::FILE* file = nullptr;
  // Text-mode read-ahead.
  char raw[kRawSize];
  std::size_t raw_pos = 0;
  std::size_t raw_len = 0;
  bool pending_cr = false;  // a CR was read; the next byte decides whether it ends a line
  bool at_ctrl_z = false;   // reading stopped at Ctrl-Z
  bool append = false;      // writes go to the end of the file
  // Text mode: the position the stream reports is a text offset, the number of characters a
  // reader gets from the start of the file to the next one (a CR LF pair counts one), so the
  // stream library's own position arithmetic on its buffer stays exact. text_pos is that offset
  // when text_known; mark_raw and mark_text are a raw and text offset of one place (where the
  // last read began), so that a seek back into what was just read does not walk the whole file.
  bool text_known = true;
  off_t text_pos = 0;
  bool mark_known = false;
  off_t mark_raw = 0;
  off_t mark_text = 0;
};

// A place in a text file: its raw offset and its text offset.
struct Place {
  off_t raw = 0;
  off_t text = 0;
};

// Walks a text file forward from a place (never between a CR and its LF) to the first of: text
// offset want_text, raw offset want_raw, the end of the file (a limit of -1 is not wanted). A text
// offset beyond the end lies as far beyond the end in raw bytes. False on a read error.
bool walk(int fd, Place& at, off_t want_text, off_t want_raw) {
  char buf[8192];
  bool prev_cr = false;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at.raw);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (prev_cr && buf[i] == '\n') {  // the LF of a CR LF pair: no character of its own
        prev_cr = false;
        ++at.raw;
        continue;
      }
      if (at.text == want_text || at.raw == want_raw) return true;
      prev_cr = buf[i] == '\r';
      ++at.raw;
      ++at.text;
    }
  }
  if (want_text >= 0 && at.text < want_text) {
    at.raw += want_text - at.text;
    at.text = want_text;
  }
  return true;
}

std::mutex& registry_lock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::FILE*, Stream*>& registry() {
  static std::unordered_map<std::FILE*, Stream*> streams;
  return streams;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Bytes read from the descriptor but not yet handed to the stream.
off_t unread_raw(const Stream& s) {
  return static_cast<off_t>(s.raw_len - s.raw_pos) + (s.pending_cr ? 1 : 0);
}

void drop_read_ahead(Stream& s) {
  s.raw_pos = s.raw_len = 0;
  s.pending_cr = false;
  s.at_ctrl_z = false;
}

ssize_t translate_read(Stream& s, char* buf, std::size_t size) {
  std::size_t out = 0;
  while (out < size && !s.at_ctrl_z) {
    if (s.raw_pos == s.raw_len) {
      if (out > 0 && !s.pending_cr) break;
      ssize_t n = read(s.fd, s.raw, sizeof s.raw);
      if (n < 0) {
        if (errno == EINTR) continue;
        return out > 0 ? static_cast<ssize_t>(out) : -1;
      }
      if (n == 0) {
        if (s.pending_cr) {
          buf[out++] = '\r';
          s.pending_cr = false;
        }
        break;
      }
      s.raw_pos = 0;
      s.raw_len = static_cast<std::size_t>(n);
    }
    char c = s.raw[s.raw_pos];
    if (s.pending_cr) {
      s.pending_cr = false;
      if (c == '\n') {
        ++s.raw_pos;
        buf[out++] = '\n';
      } else {
        buf[out++] = '\r';  // a lone CR; c is looked at again
      }
      continue;
    }
    if (c == kCtrlZ) {
      s.at_ctrl_z = true;  // left unread: the raw place stays that of the Ctrl-Z
      break;
    }
    ++s.raw_pos;
    if (c == '\r') {
      s.pending_cr = true;
    } else {
      buf[out++] = c;
    }
  }
  return static_cast<ssize_t>(out);
}

ssize_t read_text(Stream& s, char* buf, std::size_t size) {
  if (s.text_known) {
    off_t here = lseek(s.fd, 0, SEEK_CUR);
    s.mark_known = here >= 0;
    s.mark_raw = here - unread_raw(s);
    s.mark_text = s.text_pos;
  }
  ssize_t n = translate_read(s, buf, size);
  if (n > 0) s.text_pos += n;
  return n;
}

ssize_t cookie_read(void* cookie, char* buf, std::size_t size) {
  Stream& s = *static_cast<Stream*>(cookie);
  if (s.text) return read_text(s, buf, size);
  for (;;) {
    ssize_t n = read(s.fd, buf, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

ssize_t cookie_write(void* cookie, const char* buf, std::size_t size) {
  Stream& s = *static_cast<Stream*>(cookie);
  if (!s.text) return write_all(s.fd, buf, size) ? static_cast<ssize_t>(size) : 0;
  // Writing starts where the reader stands: give back what was read ahead.
  if (unread_raw(s) > 0 && lseek(s.fd, -unread_raw(s), SEEK_CUR) < 0) return 0;
  drop_read_ahead(s);
  s.mark_known = false;
  if (s.append) s.text_known = false;
  char out[2 * 1024];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof out) {
      if (!write_all(s.fd, out, used)) {
        s.text_known = false;
        return 0;
      }
      used = 0;
    }
    if (buf[i] == '\n') out[used++] = '\r';
    out[used++] = buf[i];
  }
  if (!write_all(s.fd, out, used)) {
    s.text_known = false;
    return 0;
  }
  if (s.text_known) s.text_pos += static_cast<off_t>(size);
  return static_cast<ssize_t>(size);
}

// The text offset of the reader's place.
bool current_text(Stream& s, off_t& text) {
  if (s.text_known) {
    text = s.text_pos;
    return true;
  }
  off_t here = lseek(s.fd, 0, SEEK_CUR);
  if (here < 0) return false;
  Place at;
  if (!walk(s.fd, at, -1, here - unread_raw(s))) return false;
  text = at.text;
  return true;
}

int seek_text(Stream& s, off64_t* offset, int whence) {
  off_t target = static_cast<off_t>(*offset);
  if (whence == SEEK_CUR || whence == SEEK_END) {
    off_t base = 0;
    if (!current_text(s, base)) return -1;
    if (whence == SEEK_END) {
      Place at;
      if (s.mark_known && s.mark_text <= base) at = Place{s.mark_raw, s.mark_text};
      if (!walk(s.fd, at, -1, -1)) return -1;
      base = at.text;
    }
    target += base;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  Place at;
  if (s.mark_known && s.mark_text <= target) at = Place{s.mark_raw, s.mark_text};
  if (!walk(s.fd, at, target, -1) || lseek(s.fd, at.raw, SEEK_SET) < 0) return -1;
  drop_read_ahead(s);
  s.text_known = true;
  s.text_pos = target;
  *offset = target;
  return 0;
}

int cookie_seek(void* cookie, off64_t* offset, int whence) {
  Stream& s = *static_cast<Stream*>(cookie);
  if (s.text) return seek_text(s, offset, whence);
  off_t result = lseek(s.fd, static_cast<off_t>(*offset), whence);
  if (result < 0) return -1;
  *offset = result;
  return 0;
}

int cookie_close(void* cookie) {
  Stream* s = static_cast<Stream*>(cookie);
  {
    std::lock_guard<std::mutex> guard(registry_lock());
    registry().erase(s->file);
  }
  int result = close(s->fd);
  delete s;
  return result;
}

}  // namespace

std::FILE* open_stream(int fd, const char* mode, bool text) {
  Stream* s = new Stream;
  s->fd = fd;
  s->text = text;
  s->append = mode[0] == 'a';
  off_t start = lseek(fd, 0, SEEK_CUR);
  s->text_known = start == 0;
  cookie_io_functions_t functions{cookie_read, cookie_write, cookie_seek, cookie_close};
  std::FILE* file = fopencookie(s, mode, functions);
  if (file == nullptr) {
    int saved = errno;
    close(fd);
    delete s;
    errno = saved;
    return nullptr;
  }
  s->file = file;
  std::lock_guard<std::mutex> guard(registry_lock());
  registry()[file] = s;
  return file;
}

int stream_fd(std::FILE* file) {
  std::lock_guard<std::mutex> guard(registry_lock());
  auto it = registry().find(file);
  return it == registry().end() ? -1 : it->second->fd;
}

}  // namespace platform::dos_detail
