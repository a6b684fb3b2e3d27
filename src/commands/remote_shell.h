// The S command: the operator's QXREMOTE.BAT run on the caller's line.
#pragma once

void remote_shell();
