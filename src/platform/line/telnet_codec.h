// The telnet side of a virtual-modem caller, on libtelnet.
//
// libtelnet does the protocol: option negotiation by the Q method (so it cannot loop), whole
// subnegotiations skipped, IAC IAC and the doubling of every 0xFF sent, its state kept across reads
// so that a command split anywhere still parses. A subnegotiation is skipped whole however long it
// is, also one that never ends: its contents beyond the first subnegotiation_kept bytes never reach
// libtelnet, whose buffer would overflow and let the rest out as data. The policy is ours: on connect we offer WILL ECHO,
// WILL SGA, DO SGA, WILL BINARY and DO BINARY and refuse every other option; bit 7 is never
// stripped; CR NUL and CR LF from the caller become CR unless he is in binary mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/byte_queue.h"

struct telnet_t;
union telnet_event_t;

namespace platform {

class TelnetCodec {
 public:
  // wire receives every byte that is to go to the caller's socket.
  explicit TelnetCodec(ByteQueue& wire);
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Sends our offers; called once when the caller connects.
  void start();
  // Bytes from the socket: the caller's data is appended to data, replies go to wire.
  void decode(const uint8_t* bytes, std::size_t n, ByteQueue& data);
  // The caller's data to send: escaped onto wire.
  void encode(const uint8_t* bytes, std::size_t n);

  bool caller_binary() const { return caller_binary_; }

  static constexpr std::size_t subnegotiation_kept = 1024;

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* user);
  void received(const uint8_t* bytes, std::size_t n);
  // Copies bytes to out (room for 2 n) with each subnegotiation's contents cut to
  // subnegotiation_kept bytes; returns how many were copied. Its state lasts across calls.
  std::size_t trim_subnegotiations(const uint8_t* bytes, std::size_t n, uint8_t* out);

  enum class Scan { data, iac, option, sb_option, sb_data, sb_iac };

  ByteQueue& wire_;
  ByteQueue* data_ = nullptr;
  telnet_t* telnet_ = nullptr;
  bool caller_binary_ = false;
  bool after_cr_ = false;
  Scan scan_ = Scan::data;
  std::size_t sb_length_ = 0;  // contents of the current subnegotiation passed on so far
};

}  // namespace platform
