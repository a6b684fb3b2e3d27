#include "log/file_rewrite.h"

#include <cstring>

#include "config/session_state.h"
#include "config/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr int piece_size = 80;  // a text line is carried over in pieces of at most 79 characters
constexpr char eof_mark = 0x1A;

}  // namespace

FileRewrite::FileRewrite(const char* destination) {
  ::copy_text(destination_, sizeof destination_, destination);
  boot_dir_path(rewrite_scratch_name, scratch_, sizeof scratch_);
  // A scratch file left by a run that stopped midway holds nothing anyone needs.
  out_ = platform::dos_fopen(scratch_, "wb");
  ok_ = out_ != nullptr;
}

FileRewrite::~FileRewrite() { abandon(); }

void FileRewrite::copy_text(const char* source) {
  if (!ok_) return;
  std::FILE* in = platform::dos_fopen(source, "r");
  if (in == nullptr) {
    ok_ = false;
    return;
  }
  // The scratch file is binary, so the line ends that text mode read as LF go back as CR LF.
  char piece[piece_size];
  while (ok_ && std::fgets(piece, sizeof piece, in) != nullptr) {
    const std::size_t length = std::strlen(piece);
    if (length > 0 && piece[length - 1] == '\n') {
      add(piece, length - 1);
      add("\r\n", 2);
    } else {
      add(piece, length);
    }
  }
  if (std::ferror(in)) ok_ = false;
  std::fclose(in);
}

void FileRewrite::copy_bytes_before_eof_mark(const char* source) {
  if (!ok_ || !platform::dos_file_exists(source)) return;
  std::FILE* in = platform::dos_fopen(source, "rb");
  if (in == nullptr) {
    ok_ = false;
    return;
  }
  // The last byte read is held back until the next block shows it was not the file's last.
  char block[4096];
  char held = 0;
  bool holding = false;
  std::size_t got;
  while (ok_ && (got = std::fread(block, 1, sizeof block, in)) > 0) {
    if (holding) add(&held, 1);
    add(block, got - 1);
    held = block[got - 1];
    holding = true;
  }
  if (std::ferror(in)) ok_ = false;
  std::fclose(in);
  if (holding && held != eof_mark) add(&held, 1);
}

void FileRewrite::add(const char* bytes, std::size_t length) {
  if (!ok_ || length == 0) return;
  if (std::fwrite(bytes, 1, length, out_) != length) ok_ = false;
}

int FileRewrite::finish() {
  if (ok_ && platform::dos_commit(out_) != 0) ok_ = false;
  if (out_ != nullptr) {
    if (std::fclose(out_) != 0) ok_ = false;
    out_ = nullptr;
  }
  if (ok_ && platform::dos_replace(scratch_, destination_) != 0) ok_ = false;
  if (!ok_) {
    abandon();
    return -1;
  }
  finished_ = true;
  return 0;
}

void FileRewrite::abandon() {
  if (finished_) return;
  finished_ = true;
  ok_ = false;
  if (out_ != nullptr) {
    std::fclose(out_);
    out_ = nullptr;
  }
  if (platform::dos_file_exists(scratch_)) platform::dos_remove(scratch_);
}
