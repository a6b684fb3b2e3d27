// Where a caller may go, judged by what a path really is and not by how it is spelled.
//
// The access table (access_rules.h) names directories as DOS shows them. A link inside a drive can
// spell a directory another way ("C:\FILES\SECLINK" for "C:\FILES\SECRET"), so a directory is
// judged on its spelled path and on its real location (every link resolved, the same drive): the
// caller passes only when both are open to him. A file is judged by the directory that really holds
// it. A path whose real location lies outside its drive is not found at all (the DOS layer).
#pragma once

#include "config/settings.h"

enum class PathVerdict {
  open,       // the caller may use it
  not_found,  // no such file or directory on the drive (or outside it)
  refused,    // it exists, but its drive or real directory is above the caller's level
};

// The directory named by a full DOS path ("C:\FILES\SECLINK").
PathVerdict judge_directory(const Settings& s, const char* dos_dir, int level);

// The file named by a DOS path (a name in the current directory, say), by the directory that really
// holds it: a link to a file elsewhere on the drive is judged where the file lies.
PathVerdict judge_file(const Settings& s, const char* dos_path, int level);
