// Streams over a file descriptor in DOS text or binary mode, as real FILE* streams (fopencookie), so
// that callers use fgets, fprintf, fread and fwrite as usual.
//
// Text mode: reading turns CR LF into LF (a lone CR stays) and ends at the first Ctrl-Z; writing
// turns every LF into CR LF. The translation keeps a small read-ahead of raw bytes; a CR at the end
// of one read waits for the next byte to decide. Positions in a text stream (ftell, fseek) count
// the characters a reader gets, a CR LF pair as one, so they agree with what was read and written;
// seeking to one walks the file from the last place known (the start of the last read, or the
// start of the file), which costs time in proportion to the distance on large text files.
#pragma once

#include <cstdio>

namespace platform::dos_detail {

// Wraps fd (which the stream then owns and closes) in a stream. mode is the fopen mode without "b"
// or "t". Returns null (fd closed, errno set) on failure.
std::FILE* open_stream(int fd, const char* mode, bool text);
// The descriptor under a stream made by open_stream; -1 for any other stream.
int stream_fd(std::FILE* file);

}  // namespace platform::dos_detail
