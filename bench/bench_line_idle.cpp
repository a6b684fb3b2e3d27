// CPU that an open, idle line costs: the port is open on the virtual modem, nobody calls, and the
// foreground waits for modem replies as the waiting loop does. Prints the share of one core used
// over the run (goal: under 0.5%).
//
//   bench_line_idle [seconds]     (default 20)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "line_call.h"  // the settings, session, line and driver this needs, and the CPU time

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  set_default_settings(settings);
  char error[128] = "";
  platform::LineTarget target{platform::LineKind::telnet, nullptr, "127.0.0.1", 0};
  if (!platform::attach_line(0x3F8, target, error, sizeof error)) {
    std::fprintf(stderr, "%s\n", error);
    return 1;
  }
  session.port = serial_open(0x3F8, 0x0C);
  serial_set_line(session.port, 9600, 'N', 8, 1);

  double cpu_start = bench::process_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  int passes = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    read_modem_response(1000);  // one pass of the waiting loop
    ++passes;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = bench::process_cpu_seconds() - cpu_start;
  std::printf("idle line over %.1f s (%d waiting-loop reads): CPU %.4f s = %.3f%% of one core"
              " (goal: under 0.5%%)\n",
              wall, passes, cpu, 100.0 * cpu / wall);
  serial_close(session.port);
  session.port = nullptr;
  platform::detach_line();
  return 0;
}
