// Placeholder until directory listing and change land.
#include "commands/directories.h"

void list_directory() {}
void change_directory() {}
