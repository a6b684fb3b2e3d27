#include "platform/line/net_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

namespace platform {

bool numeric_address(const char* host, uint16_t port, sockaddr_storage& addr, socklen_t& length) {
  if (host == nullptr || host[0] == '\0') return false;
  if (std::strchr(host, ':') == nullptr) {
    // IPv4 in its dotted-quad form only (not the old short forms such as 127.1).
    sockaddr_in four{};
    four.sin_family = AF_INET;
    four.sin_port = htons(port);
    if (inet_pton(AF_INET, host, &four.sin_addr) != 1) return false;
    addr = sockaddr_storage{};
    std::memcpy(&addr, &four, sizeof four);
    length = sizeof four;
    return true;
  }
  // IPv6, with a scope (fe80::1%eth0) where one is given.
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  addrinfo* found = nullptr;
  if (getaddrinfo(host, service, &hints, &found) != 0 || found == nullptr) return false;
  bool ok = found->ai_addrlen <= sizeof addr &&
            (found->ai_family == AF_INET || found->ai_family == AF_INET6);
  if (ok) {
    addr = sockaddr_storage{};
    std::memcpy(&addr, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
  }
  freeaddrinfo(found);
  return ok;
}

bool unspecified_ipv6(const sockaddr_storage& addr) {
  if (addr.ss_family != AF_INET6) return false;
  const auto& six = reinterpret_cast<const sockaddr_in6&>(addr);
  return IN6_IS_ADDR_UNSPECIFIED(&six.sin6_addr);
}

namespace {

// The IPv4 address inside an IPv4-mapped IPv6 address, else none.
bool mapped_ipv4(const sockaddr* addr, in_addr& out) {
  if (addr->sa_family != AF_INET6) return false;
  const auto* six = reinterpret_cast<const sockaddr_in6*>(addr);
  if (!IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) return false;
  std::memcpy(&out, six->sin6_addr.s6_addr + 12, sizeof out);
  return true;
}

}  // namespace

std::string peer_ip(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = "?";
  in_addr four{};
  if (addr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  } else if (mapped_ipv4(addr, four)) {
    inet_ntop(AF_INET, &four, text, sizeof text);
  } else if (addr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  }
  return text;
}

std::string peer_text(const sockaddr* addr) {
  uint16_t port = 0;
  in_addr four{};
  const bool six = addr->sa_family == AF_INET6 && !mapped_ipv4(addr, four);
  if (addr->sa_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(addr)->sin_port);
  if (addr->sa_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port);
  const std::string ip = peer_ip(addr);
  return (six ? "[" + ip + "]" : ip) + ":" + std::to_string(port);
}

std::string endpoint_text(const char* host, uint16_t port) {
  const std::string h = host != nullptr ? host : "";
  const bool six = h.find(':') != std::string::npos;
  return (six ? "[" + h + "]" : h) + ":" + std::to_string(port);
}

}  // namespace platform
