#include "host/host.h"

int run_host() { return 0; }
