// One call, remote or local: welcome, logon, bulletin, mail notice, the command loop, and the steps
// after the call.
#pragma once

void run_call();
