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
};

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

ssize_t read_text(Stream& s, char* buf, std::size_t size) {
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
    ++s.raw_pos;
    if (c == kCtrlZ) {
      s.at_ctrl_z = true;
    } else if (c == '\r') {
      s.pending_cr = true;
    } else {
      buf[out++] = c;
    }
  }
  return static_cast<ssize_t>(out);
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
  if (unread_raw(s) > 0) lseek(s.fd, -unread_raw(s), SEEK_CUR);
  drop_read_ahead(s);
  char out[2 * 1024];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof out) {
      if (!write_all(s.fd, out, used)) return 0;
      used = 0;
    }
    if (buf[i] == '\n') out[used++] = '\r';
    out[used++] = buf[i];
  }
  if (!write_all(s.fd, out, used)) return 0;
  return static_cast<ssize_t>(size);
}

int cookie_seek(void* cookie, off64_t* offset, int whence) {
  Stream& s = *static_cast<Stream*>(cookie);
  off_t target = static_cast<off_t>(*offset);
  if (whence == SEEK_CUR && s.text) {
    off_t here = lseek(s.fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    target += here - unread_raw(s);
    whence = SEEK_SET;
  }
  off_t result = lseek(s.fd, target, whence);
  if (result < 0) return -1;
  drop_read_ahead(s);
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
