// Placeholder until the T command lands.
#include "commands/type_file.h"

void type_file() {}
