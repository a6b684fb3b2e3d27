// Addresses of the virtual modem's TCP side: the numeric forms a DEVICE: line gives (IPv4, or IPv6
// such as ::1 and ::, with a scope like fe80::1%eth0 where one is needed) and the text a caller's
// address is shown, logged and counted by.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Fills addr with the numeric address host (no brackets) and port. False when host is not a
// numeric IPv4 or IPv6 address.
bool numeric_address(const char* host, uint16_t port, sockaddr_storage& addr, socklen_t& length);
// True for the IPv6 unspecified address ::, which takes callers of both families where the system
// allows it.
bool unspecified_ipv6(const sockaddr_storage& addr);

// A peer's address in its own form: "192.0.2.7" or "2001:db8::7". An IPv4 caller who reached an
// IPv6 socket (::ffff:192.0.2.7) is given in his IPv4 form, so that he counts as the same caller
// whichever socket he reached.
std::string peer_ip(const sockaddr* addr);
// The same with the port: "192.0.2.7:4000", "[2001:db8::7]:4000".
std::string peer_text(const sockaddr* addr);
// A host and port as the operator writes them in DEVICE:: "127.0.0.1:23", "[::]:23".
std::string endpoint_text(const char* host, uint16_t port);

}  // namespace platform
