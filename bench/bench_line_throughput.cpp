// Throughput of the serial line: bytes pushed through serial_put, the interrupt thread and the
// virtual modem to a TCP peer, and back from the peer through the interrupt thread and the receive
// ring to serial_get. Prints bytes per second each way (raw TCP on loopback).
//
//   bench_line_throughput [megabytes [in|out]]     (default 64, both ways)
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "line_call.h"

int main(int argc, char** argv) {
  std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 64;
  std::size_t total = megabytes * 1024 * 1024;
  const char* only = argc > 2 ? argv[2] : "";  // "out" or "in": one direction only
  int peer = bench::open_call();
  if (peer < 0) return 1;

  // Host to peer.
  std::atomic<std::size_t> peer_got{0};
  std::thread reader([&] {
    std::vector<char> buffer(1 << 16);
    while (peer_got < total) {
      ssize_t n = read(peer, buffer.data(), buffer.size());
      if (n <= 0) break;
      peer_got += static_cast<std::size_t>(n);
    }
  });
  double cpu = bench::process_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  if (std::strcmp(only, "in") == 0) peer_got = total;
  for (std::size_t i = 0; i < total && std::strcmp(only, "in") != 0; ++i) {
    send_char_wait(static_cast<uint8_t>(i * 7));
  }
  reader.join();
  double out_s = bench::seconds_since(start);
  double out_cpu = bench::process_cpu_seconds() - cpu;

  // Peer to host.
  std::thread writer([&] {
    std::vector<char> buffer(1 << 16);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 13);
    std::size_t sent = std::strcmp(only, "out") == 0 ? total : 0;
    while (sent < total) {
      std::size_t n = std::min(buffer.size(), total - sent);
      ssize_t w = write(peer, buffer.data(), n);
      if (w <= 0) break;
      sent += static_cast<std::size_t>(w);
    }
  });
  cpu = bench::process_cpu_seconds();
  start = std::chrono::steady_clock::now();
  std::size_t host_got = std::strcmp(only, "out") == 0 ? total : 0;
  while (host_got < total) {
    if (receive_char_timed(5000) < 0) break;
    ++host_got;
  }
  double in_s = bench::seconds_since(start);
  writer.join();
  double in_cpu = bench::process_cpu_seconds() - cpu;

  std::printf("line throughput, raw TCP on loopback, %zu MB each way\n", megabytes);
  std::printf("  host -> peer: %zu bytes in %.3f s = %.1f MB/s (CPU %.3f s, peer included)\n",
              static_cast<std::size_t>(peer_got), out_s, peer_got / out_s / 1e6, out_cpu);
  std::printf("  peer -> host: %zu bytes in %.3f s = %.1f MB/s (CPU %.3f s, peer included)\n",
              host_got, in_s, host_got / in_s / 1e6, in_cpu);
  std::printf("  goal: 20 MB/s each way (lrzsz moves about 21 MB/s of 1K-XMODEM payload here)\n");
  bench::close_call(peer);
  return (peer_got == total && host_got == total) ? 0 : 1;
}
