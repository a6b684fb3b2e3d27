// Pelicove: a single-line dial-up host for file transfer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "host/config_check.h"
#include "host/host.h"

namespace {

// Writes to the stream it is given, so help that was asked for goes to stdout and the help after a
// wrong argument to stderr.
void usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: pelicove\n"
               "       pelicove --check [DIR]\n"
               "Runs the Pelicove host from the current directory, which holds PELICOVE.CFG.\n"
               "The configuration file alone configures the host; see pelicove.cfg(5).\n"
               "  --check [DIR]  read the configuration of DIR (else the current directory) as\n"
               "                 start-up does, print its messages and \"configuration OK\" or the\n"
               "                 error; no line is opened. Exit status 0 or 1\n"
               "  --help         show this text\n"
               "  --version      show the version\n");
}

// Its return value of 1 is meant as the exit status, so main can return the call directly.
int bad_arguments(const char* argument) {
  std::fprintf(stderr, "pelicove: unexpected argument '%s'\n", argument);
  usage(stderr);
  return 1;
}

}  // namespace

// Without arguments the exit status is whatever run_host returns; otherwise the first argument
// alone picks the action.
int main(int argc, char** argv) {
  // The host takes no arguments that configure it; its configuration file says everything.
  if (argc == 1) return run_host();
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
    usage(stdout);
    return 0;
  }
  if (std::strcmp(first, "--version") == 0) {
    std::printf("Pelicove %s\n", PELICOVE_VERSION);
    return 0;
  }
  if (std::strcmp(first, "--check") == 0) {
    if (argc > 3) return bad_arguments(argv[3]);
    // check_configuration takes no path, so DIR has to become the current directory first. If that
    // fails nothing is checked and the exit status is 1.
    if (argc == 3 && chdir(argv[2]) != 0) {
      std::fprintf(stderr, "pelicove: cannot enter %s: %s\n", argv[2], std::strerror(errno));
      return 1;
    }
    return check_configuration();
  }
  return bad_arguments(first);
}
