// Directory listing and change under the access table.
//
// The caller's current directory is the process's current DOS drive and directory; current_dir and
// current_drive of the session describe it and change only through enter_directory.
#pragma once

void list_directory();
void change_directory();

// Moves to the DOS path with every check. On success current_dir and current_drive follow and 0 is
// returned; otherwise the reason is written to the caller, the drive and directories are left as
// they were, and -1 is returned.
int enter_directory(const char* path);

// 1 when the caller may use the drive (upper-case letter), -1 when the access table refuses it.
int drive_allowed(char letter);

// 1 when the caller may stand in the directory now current, judged by what it really is
// (path_access.h); -1 when refused, after changing back to current_dir.
int directory_allowed();
