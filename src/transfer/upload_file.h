// Where an upload is written, and how it replaces a file that exists.
//
// A new name is received into that name directly; whatever arrived stays there after a failed
// transfer, unless the file could not be written (a full disk). An upload that is to replace an existing file is received into a temporary file
// in the same directory. Only a transfer that ends well replaces the old file, after moving it to
// its backup name when a backup was chosen; a failed one removes the temporary file and leaves the
// old file as it was.
#pragma once

#include "transfer/transfer_steps.h"

struct UploadTarget {
  char name[file_name_size] = {};          // the name the file is to have (upper case)
  char receive_name[file_name_size] = {};  // where the transfer writes
  char backup_name[file_name_size] = {};
  bool replacing = false;                  // overwrite was chosen
  bool backup = false;                     // and a backup of the old file
};

// The backup name: the name up to and including its first ".", then "BAK" ("README.TXT" gives
// "README.BAK", "README" gives "READMEBAK"). A result longer than 12 characters keeps "BAK" and
// cuts the part before it to 9 characters ("LONGFILENAME" gives "LONGFILENBAK").
void make_backup_name(const char* name, char* out);

// A name for a temporary file in the current directory that no file has yet; false when none is
// free.
bool make_temporary_name(char* out);

// Prepares the target for name: for a replacement a temporary name to receive into. False when no
// temporary name is free.
bool prepare_target(UploadTarget& target, const char* name, bool replacing, bool backup);

// After a transfer into receive_name: on success the old file is moved to its backup (or removed)
// and the received file takes its name; on failure a temporary file is removed, and so is a new
// file that could not be written whole (write_failed: a full disk, say). A backup that cannot be
// made fails the upload: the old file stays and the received one is removed. Returns true when
// the received file now has its name.
bool settle_target(const UploadTarget& target, bool success, bool write_failed);

// For a program that writes the file itself: the old file is moved aside to the temporary name
// before it runs; settle_set_aside then keeps the new file (making the backup or removing the old
// one) when the program left a file of the name, or puts the old file back when it did not.
bool set_aside(const UploadTarget& target);
void settle_set_aside(const UploadTarget& target);

// Upper-cases a name in place.
void upcase_name(char* name);
