// DOS services on Linux: drives mapped to host directories, a current directory per drive, DOS
// paths turned into host paths (names found regardless of case, never leaving their drive), files
// opened in DOS text or binary mode, directory search by DOS pattern and attributes.
//
// Paths are DOS paths ("C:\FILES\README.TXT", "..\DATA", "NAME.TXT"); a relative path is taken from
// the current directory of its drive. Drives are numbered from 0 (A:).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

// Opens a regular file like fopen: "r", "w", "a", "r+", with "b" for binary mode. Text mode turns
// CR LF into LF and stops at Ctrl-Z when reading, and LF into CR LF when writing. Creating never
// follows or replaces a link. Returns null with errno set on failure.
std::FILE* dos_fopen(const char* path, const char* mode);
// Flushes the stream and commits the file to disk. 0 or -1.
int dos_commit(std::FILE* file);
int dos_remove(const char* path);
int dos_rename(const char* from, const char* to);

}  // namespace platform
