// The D and U commands: one file from the caller's current directory, or one file into it (or into
// the upload directory, for callers below its level), by XMODEM or by an external protocol.
#pragma once

void download_command();
void upload_command();
