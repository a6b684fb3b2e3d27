/*
 * Checks how socket addresses become text and how text becomes socket addresses, without opening a
 * socket. Literals go through numeric_address into a sockaddr_storage, which peer_ip and peer_text
 * then turn back into strings. The remaining tests cover the input that numeric_address turns down
 * and the form endpoint_text gives a host and port.
 */
#include "platform/line/net_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

namespace {

using platform::endpoint_text;
using platform::numeric_address;
using platform::peer_ip;
using platform::peer_text;

// A refused host is recorded as a failure but doesn't stop the test, so the caller then gets
// whatever addr holds, zeroed at the start.
sockaddr_storage parsed(const char* host, uint16_t port) {
  sockaddr_storage addr{};
  socklen_t length = 0;
  EXPECT_TRUE(numeric_address(host, port, addr, length)) << host;
  return addr;
}

const sockaddr* as_sockaddr(const sockaddr_storage& addr) { return reinterpret_cast<const sockaddr*>(&addr); }

TEST(NetAddress, CallersAreShownInTheirOwnForm) {
  struct Case {
    const char* address;
    const char* ip;
    const char* text;
  };
  const Case cases[] = {
      {"192.0.2.7", "192.0.2.7", "192.0.2.7:4000"},
      {"2001:db8::7", "2001:db8::7", "[2001:db8::7]:4000"},
      {"::1", "::1", "[::1]:4000"},
      // An IPv4 caller on an IPv6 socket that takes both families: his IPv4 form, so that the
      // lockout counts him as the same caller whichever socket he reached.
      {"::ffff:192.0.2.7", "192.0.2.7", "192.0.2.7:4000"},
  };
  for (const Case& c : cases) {
    const sockaddr_storage addr = parsed(c.address, 4000);
    EXPECT_EQ(peer_ip(as_sockaddr(addr)), c.ip) << c.address;
    EXPECT_EQ(peer_text(as_sockaddr(addr)), c.text) << c.address;
  }
}

TEST(NetAddress, OnlyNumericAddressesAreTaken) {
  sockaddr_storage addr{};
  socklen_t length = 0;
  // "1.2.3" matters because older parsers such as inet_aton accept it as a short IPv4 form, and
  // "[::1]" because brackets belong only to the text with a port.
  for (const char* bad : {"", "localhost", "example.org", "[::1]", "1.2.3", "::g", "999.0.0.1"}) {
    EXPECT_FALSE(numeric_address(bad, 23, addr, length)) << bad;
  }
  EXPECT_FALSE(numeric_address(nullptr, 23, addr, length));
  ASSERT_TRUE(numeric_address("::", 23, addr, length));
  EXPECT_TRUE(platform::unspecified_ipv6(addr));
  // The length must fit the family, not the larger sockaddr_storage.
  EXPECT_EQ(length, sizeof(sockaddr_in6));
  ASSERT_TRUE(numeric_address("0.0.0.0", 23, addr, length));
  EXPECT_FALSE(platform::unspecified_ipv6(addr));
  EXPECT_EQ(length, sizeof(sockaddr_in));
}

TEST(NetAddress, EndpointsAreWrittenAsDeviceLinesWriteThem) {
  EXPECT_EQ(endpoint_text("127.0.0.1", 23), "127.0.0.1:23");
  EXPECT_EQ(endpoint_text("::", 23), "[::]:23");
}

}  // namespace
