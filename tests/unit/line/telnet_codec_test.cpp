// The telnet codec's decoding of what a caller sends: subnegotiations of any length, terminated or
// not, never reach the host as data.
#include "platform/line/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These are char rather than uint8_t so that they can stand in std::string initializer lists
// beside ordinary text.
constexpr char iac = '\xff';
constexpr char sb = '\xfa';
constexpr char se = '\xf0';

// The length counts only the 'A' filler: 20 with a terminator gives 3 + 20 + 2 = 25 bytes. Without
// the terminator, whatever the test appends next still belongs to the subnegotiation.
std::string subnegotiation(std::size_t length, bool terminated) {
  std::string s{iac, sb, '\x18'};  // terminal type
  s += std::string(length, 'A');
  if (terminated) s += std::string{iac, se};
  return s;
}

// Feeds the bytes in pieces of at most piece bytes; returns the caller's data.
std::string decode(const std::string& bytes, std::size_t piece) {
  // One codec serves all the pieces, so a sequence cut at a piece boundary has to be carried over
  // to the next call.
  platform::ByteQueue wire;
  platform::ByteQueue data;
  platform::TelnetCodec codec(wire);
  // A piece of 0 would never advance; substr shortens the last piece by itself.
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string part = bytes.substr(at, piece);
    codec.decode(reinterpret_cast<const uint8_t*>(part.data()), part.size(), data);
  }
  return std::string(reinterpret_cast<const char*>(data.front()), data.size());
}

TEST(TelnetCodec, SubnegotiationsOfAnyLengthAreSkippedWhole) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string data;
  };
  // In the escaped case the doubled IAC must not end the skipping, so the "AAA" after it is
  // dropped too and data resumes at "cd".
  const std::vector<Case> cases = {
      {"short", "ab" + subnegotiation(20, true) + "cd", "abcd"},
      {"just under the library's buffer", "ab" + subnegotiation(16000, true) + "cd", "abcd"},
      {"longer than the library's buffer", "ab" + subnegotiation(17000, true) + "cd", "abcd"},
      {"far longer", "ab" + subnegotiation(200000, true) + "cd", "abcd"},
      {"unterminated, long", "ab" + subnegotiation(60000, false), "ab"},
      {"an escaped IAC inside a long one", "ab" + subnegotiation(17000, false) + std::string{iac, iac} + "AAA" +
                                               std::string{iac, se} + "cd",
       "abcd"},
      {"a second one after a long one", subnegotiation(17000, true) + "x" + subnegotiation(10, true) + "y", "xy"},
      {"doubled IAC in data", std::string{'a', iac, iac, 'b'}, std::string{'a', iac, 'b'}},
  };
  for (const Case& c : cases) {
    // Pieces of one byte part every IAC from the byte after it, while the full size gives the
    // decoder everything in one call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.bytes.size()}) {
      EXPECT_EQ(decode(c.bytes, piece), c.data) << c.name << ", pieces of " << piece;
    }
  }
}

}  // namespace
