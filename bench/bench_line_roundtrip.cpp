// Block round trips over the serial line, as an XMODEM sender makes them: the host sends a block of
// 1029 bytes, gathered as the transfer gathers them, through the driver's transmit ring, the
// interrupt path and the virtual modem to a TCP peer, which
// answers with one byte that the host waits for in receive_char_timed. Prints the time per round
// trip, and the same exchange between two plain sockets for comparison.
//
//   bench_line_roundtrip [blocks]     (default 20000)
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "line_call.h"
#include "transfer/xmodem_port.h"

namespace {

constexpr std::size_t block_size = 1029;
constexpr uint8_t ack = 0x06;

bool read_full(int fd, uint8_t* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, out + got, n - got);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// The far end: takes each block whole and answers it.
void answer_blocks(int fd, int blocks) {
  std::vector<uint8_t> block(block_size);
  for (int i = 0; i < blocks; ++i) {
    if (!read_full(fd, block.data(), block.size())) return;
    if (write(fd, &ack, 1) != 1) return;
  }
}

// CPU seconds of the calling thread: user and system.
void thread_cpu(double& user, double& system) {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  user = static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6;
  system = static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
}

// The same exchange between two sockets, as two programs such as lrzsz's sx and rx make it.
double socket_pair_round_trips(int blocks) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  std::thread far([&] { answer_blocks(fds[1], blocks); });
  std::vector<uint8_t> block(block_size, 0x55);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < blocks; ++i) {
    if (write(fds[0], block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    uint8_t reply;
    if (!read_full(fds[0], &reply, 1)) break;
  }
  double took = bench::seconds_since(start);
  far.join();
  close(fds[0]);
  close(fds[1]);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  int blocks = argc > 1 ? std::atoi(argv[1]) : 20000;
  int peer = bench::open_call();
  if (peer < 0) return 1;

  std::thread far([&] { answer_blocks(peer, blocks); });
  int done = 0;
  double user0, system0;
  thread_cpu(user0, system0);
  auto start = std::chrono::steady_clock::now();
  for (; done < blocks; ++done) {
    for (std::size_t i = 0; i < block_size; ++i) xmodem_port_put(static_cast<uint8_t>(i));
    xmodem_port_flush();
    if (receive_char_timed(5000) != ack) break;
  }
  double took = bench::seconds_since(start);
  double user1, system1;
  thread_cpu(user1, system1);
  far.join();
  double plain = socket_pair_round_trips(blocks);

  std::printf("block round trips (%zu bytes out, 1 back), %d blocks\n", block_size, done);
  std::printf("  through the line:   %7.1f us per round trip", took / done * 1e6);
  std::printf(" (the host's thread: %.1f us user, %.1f us system)\n", (user1 - user0) / done * 1e6,
              (system1 - system0) / done * 1e6);
  std::printf("  plain socket pair:  %7.1f us per round trip\n", plain / blocks * 1e6);
  bench::close_call(peer);
  return done == blocks ? 0 : 1;
}
