// The host's entry: start-up, the waiting loop and the stop. Returns the process exit status:
// 0 after an orderly stop, 1 after a stop on a failure.
#pragma once

int run_host();
