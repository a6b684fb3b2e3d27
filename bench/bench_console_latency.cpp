// How soon the local screen follows the system: the host's terminal runs on a pseudo-terminal (as
// if the operator's terminal), a text is written into screen memory, and the time until its
// characters reach the terminal is measured; then a function key is typed at the terminal and the
// time until it is waiting in the keyboard queue is measured. Prints the median and the worst of
// each (goal: drawing within 50 ms; keys within a few ms, a lone ESC after the escape delay).
//
//   bench_console_latency [rounds]     (default 200)
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/text_windows.h"
#include "platform/clock/clock.h"
#include "platform/video/keyboard.h"
#include "platform/video/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex seen_mutex;
std::string seen;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(std::FILE* out, const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  std::fprintf(out, "%-28s median %6.2f ms   worst %6.2f ms   (%zu rounds)\n", what,
               samples[samples.size() / 2], samples.back(), samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::FILE* results = fdopen(dup(STDOUT_FILENO), "w");
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[4096];
    while (!done.load()) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard lock(seen_mutex);
      seen.append(buffer, static_cast<std::size_t>(n));
      if (seen.size() > 65536) seen.erase(0, seen.size() - 1024);
    }
  });

  text_screen_init();
  platform::terminal_start();
  std::vector<double> draw_ms, key_ms;
  for (int i = 0; i < rounds; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "<%06d>", i);
    {
      std::lock_guard lock(seen_mutex);
      seen.clear();
    }
    // A blank row each time, so that the whole text must be sent.
    const int row = 1 + i % 25;
    const auto start = Clock::now();
    write_at(row, 30, 7, text);
    for (;;) {
      {
        std::lock_guard lock(seen_mutex);
        if (seen.find(text) != std::string::npos) break;
      }
      if (ms_since(start) > 2000) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    draw_ms.push_back(ms_since(start));
    fill_area(row, 1, 1, 80, 7, ' ');

    platform::clear_keys();
    const auto typed = Clock::now();
    if (write(master, "\x1bOP", 3) != 3) break;
    while (!platform::key_waiting() && ms_since(typed) < 2000) {
      platform::clock().wait_until(platform::clock().monotonic_ms() + 100);
    }
    key_ms.push_back(ms_since(typed));
  }
  std::vector<double> escape_ms;
  for (int i = 0; i < 10; ++i) {
    platform::clear_keys();
    const auto typed = Clock::now();
    if (write(master, "\x1b", 1) != 1) break;
    while (!platform::key_waiting() && ms_since(typed) < 2000) {
      platform::clock().wait_until(platform::clock().monotonic_ms() + 100);
    }
    escape_ms.push_back(ms_since(typed));
  }
  platform::terminal_stop();
  done.store(true);
  close(slave);
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  close(master);
  reader.join();
  report(results, "text written -> on terminal", draw_ms);
  report(results, "F1 typed -> key waiting", key_ms);
  report(results, "lone ESC -> key waiting", escape_ms);
  std::fclose(results);
  return 0;
}
