// The test of a file name typed by a caller, and the host's own files that only the operator may
// type, download or upload.
#pragma once

// How the host names an upload's temporary file (upload_file.h): hidden, longer than any name a
// caller can type, and refused under any other name (its short alias) as the host's own files are.
constexpr const char* upload_temporary_prefix = ".PELICOVE-UP-";

// The three names kept from callers below the operator level wherever they stand.
constexpr const char* protected_names[] = {"PELICOVE.CFG", "PELICOVE.LOG", "QXREMOTE.BAT"};

// Returns 0 when the name is acceptable: 1 to 12 characters, no drive and no directory part (no
// ":", "\" or "/"). Otherwise writes "\tIllegal path/filename!" to the caller, waits for Enter
// unless in expert mode, and returns 1.
int check_file_name(const char* name);

// The test of a name a file is to be created under (an upload): check_file_name, and the name must
// be one a DOS directory can hold as it is, a valid 8.3 name ("MY FILE.BIN" with its space, "X.TXT."
// with its trailing dot, "A.B.C" are not): any other gets the same refusal. An accepted name, upper-
// cased, is the name a listing shows. Returns 0 or 1 as check_file_name does.
int check_new_file_name(const char* name);

// True when the name (already accepted by check_file_name) names one of the host's own files in
// the caller's current directory: one of protected_names, and in the start-up directory also
// PELICOVE.TMP, PELICOVE.LCK, the mail files (*.QX) and the batch files of the EXTERNAL: lines.
// Names are compared without regard to case. A name anywhere that reaches one of the host's own files of the start-up
// directory another way (a short alias, a hard or symbolic link) counts as that file's name: files
// are told by device and inode, links resolved. So does any name of an upload's temporary file.
bool is_protected_name(const char* name);
