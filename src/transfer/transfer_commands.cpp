// Placeholder until downloads and uploads land.
#include "transfer/transfer_commands.h"

void download_command() {}
void upload_command() {}
