// The D and U commands.
#pragma once

void download_command();
void upload_command();
