// The test of a file name typed by a caller, and the host's own files that only the operator may
// type, download or upload.
#pragma once

// The three names kept from callers below the operator level wherever they stand.
constexpr const char* protected_names[] = {"PELICOVE.CFG", "PELICOVE.LOG", "QXREMOTE.BAT"};

// Returns 0 when the name is acceptable: 1 to 12 characters, no drive and no directory part (no
// ":", "\" or "/"). Otherwise writes "\tIllegal path/filename!" to the caller, waits for Enter
// unless in expert mode, and returns 1.
int check_file_name(const char* name);

// True when the name (already accepted by check_file_name) names one of the host's own files in
// the caller's current directory: one of protected_names, and in the start-up directory also
// PELICOVE.TMP, the mail files (*.QX) and the batch files of the EXTERNAL: lines. Names are compared
// without regard to case. A name anywhere that reaches one of the host's own files of the start-up
// directory another way (a short alias, a hard or symbolic link) counts as that file's name: files
// are told by device and inode, links resolved.
bool is_protected_name(const char* name);
