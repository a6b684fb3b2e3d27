// Placeholder until the remote shell lands.
#include "commands/remote_shell.h"

void remote_shell() {}
