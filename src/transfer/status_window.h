// The operator's status window of an XMODEM transfer, and the two callbacks the commands hand to
// the engine.
//
// The window is framed on rows 5 to 14, columns 10 to 69, and shows the block and byte counts, the
// engine's latest message and the caller's name. Its free row 13 carries a progress bar: the share
// of the file sent (download) or the bytes received so far (upload), and the rate in bytes per
// second since the transfer began.
#pragma once

#include <cstdint>

// Announce the transfer to both sides ("Ready ..." text, then the begin notice) and open the window.
void open_download_window(const char* text);
void open_upload_window(const char* text);

// The engine's progress callback: counts at window rows 3 and 4 (negative: left as they are), the
// message in the 31-character status field of row 6 (null: the field is left blank).
void show_progress(int32_t blocks, int32_t bytes, const char* message);

// The engine's abort callback: the operator has no key to stop a transfer; the caller cancels from
// the far end.
int never_abort();

// Starts the progress bar for a transfer of total bytes (-1 when the size is not known, as for an
// upload); the rate is measured from now.
void start_progress_bar(int32_t total);
