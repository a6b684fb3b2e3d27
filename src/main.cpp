// Pelicove: a single-line dial-up host for file transfer.
#include <cstdio>
#include <cstring>

#include "host/host.h"

int main(int argc, char** argv) {
  // The host takes no arguments that configure it; its configuration file says everything.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: pelicove\n"
          "Runs the Pelicove host from the current directory, which holds PELICOVE.CFG.\n"
          "The configuration file alone configures the host; see docs/configuration.md.\n"
          "  --help     show this text\n"
          "  --version  show the version\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Pelicove %s\n", PELICOVE_VERSION);
      return 0;
    }
  }
  return run_host();
}
