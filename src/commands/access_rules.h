// The access table's verdicts on drives and directories, as pure functions of the settings.
//
// An entry whose path is exactly a letter and ":" (D:) covers a whole drive; any longer path names
// one directory as DOS shows it ("D:\", "D:\DIR\SUB") and covers that directory only. A caller
// passes when his level is at or above the entry's level.
#pragma once

#include "config/settings.h"

// 1 when a caller of the level may use the drive (upper-case letter), -1 when refused: the first
// drive entry for the letter decides; none (or an empty table) allows.
int drive_verdict(const Settings& s, char letter, int level);

// 1 when a caller of the level may stand in the directory (full DOS path), -1 when refused: the
// start-up directory (START:) is always open; otherwise the first entry naming exactly this
// directory decides, then the default level when one is set; else it is open. Case is ignored.
int directory_verdict(const Settings& s, const char* directory, int level);
