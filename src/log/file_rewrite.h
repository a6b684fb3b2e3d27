// Writing a file so that it is either wholly there or not changed at all: the new contents go into a
// scratch file in the start-up directory, which is committed to disk (flush and fsync) and then takes
// the file's place in one step. On any failure the scratch file is removed and the file stays as it
// was, so a full disk never leaves half a message in a mail file or half a merge in the log.
#pragma once

#include <cstddef>
#include <cstdio>

// The scratch file's name in the start-up directory.
constexpr const char* rewrite_scratch_name = "PELICOVE.NEW";

class FileRewrite {
 public:
  // Starts a new version of the file at the DOS path destination.
  explicit FileRewrite(const char* destination);
  ~FileRewrite();
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // Copies a file's text, line by line in pieces of at most 79 characters, through DOS text mode.
  // A source that cannot be opened fails the rewrite.
  void copy_text(const char* source);
  // Copies a file's bytes unchanged, except that a Ctrl-Z ending it is left out, as DOS text mode
  // drops it before appending. A source that does not exist adds nothing.
  void copy_bytes_before_eof_mark(const char* source);
  // Adds the bytes unchanged.
  void add(const char* bytes, std::size_t length);

  // Commits the new version and puts it in place of the destination. Returns 0 only when every
  // write, the flush, the fsync and the rename succeeded; otherwise -1 with the destination as it
  // was.
  int finish();

 private:
  void abandon();

  char destination_[128];
  char scratch_[128];
  std::FILE* out_ = nullptr;
  bool ok_ = true;
  bool finished_ = false;
};
