// DOS services on Linux: drives mapped to host directories, a current directory per drive, DOS
// paths turned into host paths (names found regardless of case, never leaving their drive), files
// opened in DOS text or binary mode, directory search by DOS pattern and attributes.
//
// Paths are DOS paths ("C:\FILES\README.TXT", "..\DATA", "NAME.TXT"); a relative path is taken from
// the current directory of its drive, "\..." from its root; "/" counts as "\". ".." at a drive's
// root stays there, and a path whose real place (links resolved) lies outside its drive's root is not
// found. Drives are numbered from 0 (A:).
//
// Every file has a DOS name: an 8.3 name is shown upper-cased, any other name gets a short alias
// such as "LONGFI~1.TXT" (dos_names.h), the same on every listing of the same directory. A name in
// a path is found by its host name (exact first, then regardless of case) or by its DOS name. New
// files get the name as given. The command processor is in command.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Maps a drive letter to a host directory (DRIVE:). The directory must exist. Returns false and
// writes why into error otherwise. Remapping a drive resets its current directory to its root.
bool dos_map_drive(char letter, const char* host_dir, char* error, std::size_t error_size);
// Forgets every mapping (tests).
void dos_reset_drives();
// True when the drive (0 = A:) is mapped.
bool dos_drive_mapped(int drive);

int dos_getdisk();                 // the current drive
int dos_setdisk(int drive);        // 0, or -1 when the drive is not mapped
int dos_chdir(const char* path);   // changes the current directory of the path's drive; 0 or -1
// The current directory of a drive (-1: the current drive) as "C:\FILES" ("C:\" at the root).
// Returns 0, or -1 when the drive is not mapped or out does not hold the path.
int dos_getcwd(int drive, char* out, std::size_t size);
// The DOS path ("C:\DIR") of a host directory that lies on a mapped drive; false otherwise.
bool dos_path_of_host_dir(const char* host_dir, char* out, std::size_t size);

// The host path of an existing file or directory named by a DOS path; false when not found or
// outside its drive.
bool dos_host_path(const char* path, std::string& host_path);
// What an existing file or directory named by a DOS path really is: its real location (every link
// resolved) as a DOS path on the same drive ("C:\FILES\SECRET" for "C:\FILES\SECLINK" when
// SECLINK is a link to SECRET), with the DOS names of its components. Returns 0, or -1 when the
// path is not found, lies outside its drive, or out does not hold the result.
int dos_real_path(const char* path, char* out, std::size_t size);

// Opens a regular file like fopen: "r", "w", "a", "r+", with "b" for binary mode. Text mode turns
// CR LF into LF and stops at Ctrl-Z when reading, and LF into CR LF when writing. Creating never
// follows or replaces a link. Returns null with errno set on failure.
//
// Modes: "r" (read), "w" (create or truncate), "a" (create or append), each with "+" for update;
// "b" for binary and "t" (the default) for text; "x" with "w" creates the file exclusively (EEXIST
// when anything of the name exists, a link included). Only regular files open: a directory, device, fifo
// or socket is "not found" (ENOENT), and so is anything outside its drive. Writing never goes
// through a link: a name that is a link gives ELOOP. Appending in text mode first drops a Ctrl-Z
// that ends the file, so the new text is not hidden behind it.
std::FILE* dos_fopen(const char* path, const char* mode);
// Flushes the stream and commits the file to disk (fsync). 0 or -1.
int dos_commit(std::FILE* file);
// The file descriptor under a stream opened by dos_fopen (fileno for any other stream); -1 if none.
int dos_fileno(std::FILE* file);
// The size in bytes of an open file, after flushing the stream; -1 on failure.
long long dos_file_size(std::FILE* file);
// The size in bytes of the regular file named by a DOS path; -1 when there is none.
long long dos_path_size(const char* path);
// True when a DOS path names a regular file (dos_file_exists) or a directory (dos_dir_exists).
bool dos_file_exists(const char* path);
bool dos_dir_exists(const char* path);
// Removes a file (not a directory). 0, or -1 with errno set.
int dos_remove(const char* path);
// Renames a file or directory within its drive (EXDEV across drives). A regular file of the new name
// is replaced in one step, so there is never a moment without it (a directory or anything else of
// that name is not: EACCES). A caller that must not replace uses dos_rename_new.
// 0, or -1 with errno set.
int dos_rename(const char* from, const char* to);
// The same as dos_rename, for callers that mean to replace.
int dos_replace(const char* from, const char* to);
// Gives a file a new name that nothing holds, in one step: never replaces anything, however little
// before the name was taken (EEXIST). 0, or -1 with errno set.
int dos_rename_new(const char* from, const char* to);

// Directory search, as DOS findfirst and findnext. The pattern is a DOS path whose last part may hold
// wildcards ("C:\FILES\*.*", "*.TXT"). Attributes as DOS keeps them:
enum : std::uint8_t {
  DOS_ATTR_READONLY = 0x01,   // a file that cannot be written
  DOS_ATTR_HIDDEN = 0x02,     // a name beginning with "."
  DOS_ATTR_SYSTEM = 0x04,     // neither a regular file nor a directory (device, fifo, socket)
  DOS_ATTR_VOLUME = 0x08,     // never reported
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,    // a regular file
};

struct DosFindEntry {
  char name[13];              // the DOS name, upper case, 8.3 ("." and ".." in sub-directories)
  std::uint8_t attrib;
  std::uint32_t size;         // bytes; sizes beyond 32 bits read 0xFFFFFFFF
  std::uint16_t date;         // DOS date of the last change: (year - 1980) << 9 | month << 5 | day
  std::uint16_t time;         // DOS time: hours << 11 | minutes << 5 | seconds / 2
};

struct DosFind {
  char name[13] = {};
  std::uint8_t attrib = 0;
  std::uint32_t size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  // Search state.
  std::vector<DosFindEntry> entries;
  std::size_t next = 0;
};

// Starts a search. Ordinary files (read-only and archive included) are always reported; directories,
// hidden and system entries only when attrib holds their bit. Entries come in order of their DOS
// names ("." and ".." first). Fills find with the first entry and returns 0, or -1 (errno ENOENT)
// when nothing matches or the directory is not found.
int dos_findfirst(const char* pattern, DosFind* find, int attrib);
// The next entry of the search: 0, or -1 when there are no more.
int dos_findnext(DosFind* find);

}  // namespace platform
