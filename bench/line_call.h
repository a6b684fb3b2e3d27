// For the line benchmarks: the process's CPU time, and a call through the virtual modem on raw TCP, with the benchmark itself
// as the caller. Opens COM1 on a virtual modem listening on a free loopback port, has it answer at
// the first ring, dials in, and waits for CONNECT.
#pragma once

#include <arpa/inet.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "config/session_state.h"
#include "config/settings.h"
#include "modem/modem_commands.h"
#include "modem/timers.h"
#include "platform/line/modem_line.h"
#include "platform/uart/attach.h"
#include "serial/serial_port.h"

namespace bench {

constexpr uint16_t com1 = 0x3F8;

inline double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// CPU seconds of the whole process (all of its threads).
inline double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline int connect_loopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

inline bool wait_reply(const char* wanted) {
  for (int i = 0; i < 20; ++i) {
    read_modem_response(500);
    if (std::strstr(session.response, wanted) != nullptr) return true;
  }
  return false;
}

// The caller's socket of a connected call, or -1 (with the reason on standard error).
inline int open_call() {
  set_default_settings(settings);
  char error[128] = "";
  auto line = platform::VirtualModemLine::listen("127.0.0.1", 0, false, error, sizeof error);
  if (!line) {
    std::fprintf(stderr, "%s\n", error);
    return -1;
  }
  uint16_t port = line->local_port();
  platform::attach_custom_line(com1, std::move(line), false);
  session.port = serial_open(com1, 0x0C);
  serial_set_line(session.port, 115200, 'N', 8, 1);
  send_remote_text("ATS0=1\r", 1000);  // answer at the first ring
  if (!wait_reply("OK")) {
    std::fprintf(stderr, "the virtual modem did not answer\n");
    return -1;
  }
  int peer = connect_loopback(port);
  if (peer < 0 || !wait_reply("CONNECT")) {
    std::fprintf(stderr, "no connection through the virtual modem\n");
    return -1;
  }
  return peer;
}

inline void close_call(int peer) {
  close(peer);
  serial_close(session.port);
  session.port = nullptr;
  platform::detach_line();
}

}  // namespace bench
