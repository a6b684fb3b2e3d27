// Where an upload is written, and how it takes its name.
//
// Every upload the host receives itself goes into a temporary file of its own in the target
// directory, created exclusively under a name that no other upload, host or caller uses (a hidden
// name longer than any DOS name: two hosts sharing a directory never write into one file). Only a
// transfer that ends well gives the file its name, in one step: a new name is taken only if nothing
// holds it yet (a file of the name that another upload finished meanwhile is never replaced, and the
// later upload fails); a file the caller chose to overwrite is replaced, after moving it to its
// backup name when a backup was chosen. A failed, cancelled or stopped transfer removes its
// temporary file and leaves any old file as it was.
#pragma once

#include <cstdio>

#include "transfer/transfer_steps.h"

constexpr int temporary_name_size = 40;

struct UploadTarget {
  char name[file_name_size] = {};               // the name the file is to have (upper case)
  char receive_name[temporary_name_size] = {};  // where the transfer writes
  char backup_name[file_name_size] = {};
  bool replacing = false;                       // overwrite was chosen
  bool backup = false;                          // and a backup of the old file
};

// The backup name: the name up to and including its first ".", then "BAK" ("README.TXT" gives
// "README.BAK", "README" gives "READMEBAK"). A result longer than 12 characters keeps "BAK" and
// cuts the part before it to 9 characters ("LONGFILENAME" gives "LONGFILENBAK").
void make_backup_name(const char* name, char* out);

// Prepares the target for name (receive_name stays empty until a temporary file is made).
void prepare_target(UploadTarget& target, const char* name, bool replacing, bool backup);

// Creates the upload's temporary file in the current directory, exclusively, and opens it for
// binary writing; null when none could be made.
std::FILE* open_receive_file(UploadTarget& target);

// After a transfer into receive_name (the stream closed): on success the received file takes its
// name (see above); on failure the temporary file is removed. A backup that cannot be made, or a new
// name taken meanwhile, fails the upload: the received file is removed and what holds the name stays.
// Returns true when the received file now has its name.
bool settle_target(const UploadTarget& target, bool success);

// For a program that writes the file itself: the old file is moved aside to a temporary name before
// it runs; settle_set_aside then keeps the new file (making the backup or removing the old one) when
// the program left a file of the name, or puts the old file back when it did not.
bool set_aside(UploadTarget& target);
void settle_set_aside(const UploadTarget& target);

// Upper-cases a name in place.
void upcase_name(char* name);
