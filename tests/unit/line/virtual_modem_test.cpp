// The virtual modem on real sockets, with the UART's interrupt thread and the real clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "line/tcp_client.h"
#include "modem/modem_commands.h"
#include "modem/timers.h"
#include "platform/clock/clock.h"
#include "platform/io/io_bus.h"
#include "platform/line/byte_queue.h"
#include "platform/line/modem_line.h"
#include "platform/line/telnet_codec.h"
#include "platform/uart/attach.h"
#include "serial/serial_port.h"

namespace {

constexpr uint16_t com1 = 0x3F8;

class VirtualModemTest : public ::testing::Test {
 protected:
  void SetUp() override { set_default_settings(settings); }

  void start(bool telnet) {
    platform::set_clock(nullptr);
    platform::io_reset();
    session = SessionState{};
    char error[128] = "";
    auto line = platform::VirtualModemLine::listen("127.0.0.1", 0, telnet, error, sizeof error);
    ASSERT_NE(line, nullptr) << error;
    port = line->local_port();
    modem = line.get();
    platform::attach_custom_line(com1, std::move(line), false);
    session.port = serial_open(com1, 0x0C);
    ASSERT_NE(session.port, nullptr);
    serial_set_line(session.port, 9600, 'N', 8, 1);
  }

  void TearDown() override {
    if (session.port != nullptr) serial_close(session.port);
    session.port = nullptr;
    platform::detach_line();
    platform::io_reset();
  }

  // Reads modem replies until one contains wanted (at most a few seconds).
  bool reply_contains(const char* wanted) {
    for (int i = 0; i < 10; ++i) {
      read_modem_response(1000);
      if (std::strstr(session.response, wanted) != nullptr) return true;
    }
    return false;
  }

  // The host answers a ringing caller as the waiting loop does.
  void answer() {
    ASSERT_TRUE(reply_contains("RING"));
    send_remote_text("ATA\r", 1000);
    read_modem_response(10000);
    handle_connect();
    ASSERT_EQ(session.baud_rate, 9600) << session.response;
    ASSERT_EQ(carrier_detect(session.port), 1);
  }

  std::string host_receive(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      int c = receive_char_timed(5000);
      if (c < 0) break;
      got.push_back(static_cast<char>(c));
    }
    return got;
  }

  uint16_t port = 0;
  platform::VirtualModemLine* modem = nullptr;
};

std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST_F(VirtualModemTest, TelnetBinarySessionCarriesEveryByteValueBothWays) {
  start(true);
  TcpCaller caller(port);
  ASSERT_TRUE(caller.connected());

  // The caller speaks telnet too: it answers the offers as they come, agreeing to binary both ways.
  platform::ByteQueue wire;
  platform::TelnetCodec client(wire);
  platform::ByteQueue data;
  caller.read_until([&](const std::string& s) {
    client.decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), data);
    caller.got().clear();
    return client.caller_binary();
  });
  ASSERT_TRUE(client.caller_binary());
  client.start();
  caller.send(std::string(reinterpret_cast<const char*>(wire.front()), wire.size()));
  wire.clear();
  answer();
  std::string payload = all_bytes() + "\r\n\r" + std::string(1, '\0') + all_bytes();
  client.encode(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
  caller.send(std::string(reinterpret_cast<const char*>(wire.front()), wire.size()));
  wire.clear();
  EXPECT_EQ(host_receive(payload.size()), payload);

  for (unsigned char c : payload) send_char_wait(c);
  data.clear();
  caller.read_until([&](const std::string& s) {
    client.decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), data);
    caller.got().clear();
    return data.size() >= payload.size();
  });
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.front()), data.size()), payload);
}

TEST_F(VirtualModemTest, TelnetCallerOutsideBinaryModeHasCrLfAndCrNulTurnedIntoCr) {
  start(true);
  TcpCaller caller(port);
  caller.send(std::string("\xff\xfc\x00", 3));  // IAC WONT BINARY: he speaks telnet, and not in binary
  answer();
  caller.send(std::string("a\r\nb\r", 5) + std::string(1, '\0') + "c\xff\xff" "d");
  EXPECT_EQ(host_receive(7), "a\rb\rc\xff" "d");
}

// A modem set up for telnet takes a caller for a telnet client only when his first bytes are a
// telnet command; anyone else is served raw on the same port, after the offers he was sent.
TEST_F(VirtualModemTest, TelnetLineServesRawCallersWhoDoNotAnswerItsOffers) {
  using namespace std::string_literals;
  const std::string offers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00"s;
  struct Case {
    const char* name;
    std::string first;    // what the caller sends as he connects
    std::string replies;  // what the modem answers to it
    bool telnet;
  };
  const Case cases[] = {
      {"answers an offer", "\xff\xfd\x00"s, "", true},
      {"offers an option of his own", "\xff\xfb\x18"s, "\xff\xfe\x18", true},
      {"types text", "hello\r", "", false},
      {"sends a data byte 0xFF", "\xff\xff", "", false},
      {"says nothing", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(true);
    TcpCaller caller(port);
    if (!c.first.empty()) caller.send(c.first);
    answer();
    // The host speaks first (the caller who says nothing hears it once the probe is over).
    for (unsigned char ch : std::string("x\xffy!")) send_char_wait(ch);
    const std::string wanted = offers + c.replies + (c.telnet ? "x\xff\xffy!" : "x\xffy!");
    EXPECT_EQ(caller.read_until([&](const std::string& s) { return s.size() >= wanted.size(); }),
              wanted);
    caller.send("data\xff\xff\r\n!");
    std::string got;
    for (int ch = 0; ch != '!';) {
      ch = receive_char_timed(5000);
      if (ch < 0) break;
      got.push_back(static_cast<char>(ch));
    }
    EXPECT_EQ(got, c.telnet ? "data\xff\r!" : "data\xff\xff\r\n!");
    TearDown();
  }
}

TEST_F(VirtualModemTest, AddressWithTooManyFailedLogonsGetsBusyOthersAreAnswered) {
  start(false);
  platform::line_set_logon_limit(2, 10);
  for (int call = 0; call < 2; ++call) {
    TcpCaller caller(port, "127.0.0.2");
    answer();
    platform::line_call_begins();
    // He hangs up as soon as he has read the refusal, before the host counts it; a caller from
    // elsewhere rings meanwhile. The failure is still the call's caller's.
    caller.hang_up();
    EXPECT_NE(host_receive(14).find("NO CARRIER"), std::string::npos);
    TcpCaller meanwhile(port, "127.0.0.4");
    delay_ms(100);
    platform::line_logon_failed();
    platform::io_out(com1 + 4, 0x0A);  // the host hangs up
    meanwhile.hang_up();
    platform::line_call_ends();
    // A failure the host reports after the call's after-call steps is nobody's.
    platform::line_logon_failed();
    delay_ms(100);
    platform::io_out(com1 + 4, 0x0B);
    delay_ms(100);
  }
  TcpCaller refused(port, "127.0.0.2");
  EXPECT_TRUE(refused.wait_closed());
  EXPECT_EQ(refused.got(), "\r\nBUSY\r\n");
  TcpCaller other(port, "127.0.0.4");
  answer();
  other.send("hi");
  EXPECT_EQ(host_receive(2), "hi");
}

TEST_F(VirtualModemTest, RawTcpPassesBytesUnchanged) {
  start(false);
  TcpCaller caller(port);
  answer();
  std::string payload = all_bytes() + "\r\n\r" + std::string(1, '\0');
  caller.send(payload);
  EXPECT_EQ(host_receive(payload.size()), payload);
  for (unsigned char c : payload) send_char_wait(c);
  EXPECT_EQ(caller.read_until([&](const std::string& s) { return s.size() >= payload.size(); }),
            payload);
}

TEST_F(VirtualModemTest, DtrDropClosesTheCallersConnection) {
  start(false);
  TcpCaller caller(port);
  answer();
  send_remote_text("bye\r\n", 1000);
  wait_transmit_empty(session.port);
  platform::io_out(com1 + 4, 0x0A);  // what hang_up does first
  EXPECT_TRUE(caller.wait_closed());
  EXPECT_EQ(caller.got(), "bye\r\n");
  EXPECT_TRUE(reply_contains("NO CARRIER"));
  EXPECT_EQ(carrier_detect(session.port), 0);
}

TEST_F(VirtualModemTest, EscapeThenAthClosesTheCallersConnection) {
  start(false);
  send_remote_text("ATS12=5\r", 1000);  // guard time 100 ms, so the test need not wait long
  ASSERT_TRUE(reply_contains("OK"));
  TcpCaller caller(port);
  answer();
  delay_ms(300);
  send_remote_text("+++", 1000);
  ASSERT_TRUE(reply_contains("OK"));
  EXPECT_EQ(carrier_detect(session.port), 1);  // on-line command mode: the call is still up
  send_remote_text("ATH\r", 1000);
  EXPECT_TRUE(caller.wait_closed());
  EXPECT_EQ(carrier_detect(session.port), 0);
}

TEST_F(VirtualModemTest, CallerClosingGivesNoCarrierAndCarrierOff) {
  start(false);
  TcpCaller caller(port);
  answer();
  caller.hang_up();
  EXPECT_TRUE(reply_contains("NO CARRIER"));
  EXPECT_EQ(carrier_detect(session.port), 0);
  send_remote_text("AT\r", 1000);  // the modem is in command mode again
  EXPECT_TRUE(reply_contains("OK"));
}

TEST_F(VirtualModemTest, SecondCallerGetsBusyWhileTheLineRingsOrIsOnLine) {
  start(false);
  TcpCaller first(port);
  ASSERT_TRUE(reply_contains("RING"));
  TcpCaller second(port);
  EXPECT_TRUE(second.wait_closed());
  EXPECT_EQ(second.got(), "\r\nBUSY\r\n");
  send_remote_text("ATA\r", 1000);
  ASSERT_TRUE(reply_contains("CONNECT 9600"));
  TcpCaller third(port);
  EXPECT_TRUE(third.wait_closed());
  EXPECT_EQ(third.got(), "\r\nBUSY\r\n");
  first.send("still here");
  EXPECT_EQ(host_receive(10), "still here");
}

TEST_F(VirtualModemTest, CallersAddressIsKeptForTheOperator) {
  start(false);
  TcpCaller caller(port);
  // Taken before anything reads the modem's replies (read_modem_response would show it with DBUG).
  char notice[128] = "";
  bool got = false;
  for (int i = 0; i < 50 && !(got = platform::line_take_notice(notice, sizeof notice)); ++i) delay_ms(100);
  ASSERT_TRUE(got) << "no notice of the caller";
  const std::string address = modem->caller_address();
  EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  EXPECT_EQ(std::string(notice), "Caller from " + address);
  EXPECT_FALSE(platform::line_take_notice(notice, sizeof notice)) << "the notice is given once";
  ASSERT_TRUE(reply_contains("RING"));
  EXPECT_EQ(modem->caller_address(), address) << "the address stays on the line";
}

TEST_F(VirtualModemTest, IsdnCallerIsAnsweredByRaisingDtr) {
  settings.isdn_mode = 1;
  start(false);
  EXPECT_EQ(ring_indicator(session.port), 0);
  TcpCaller caller(port);
  for (int i = 0; i < 50 && ring_indicator(session.port) == 0; ++i) delay_ms(100);
  ASSERT_EQ(ring_indicator(session.port), 1);
  EXPECT_EQ(raise_dtr_wait_carrier(session.port), 1);
  caller.send("hi");
  EXPECT_EQ(host_receive(2), "hi");
}

TEST_F(VirtualModemTest, FaxCallerHasCarrierAtOnce) {
  settings.fax_mode = 1;
  start(false);
  TcpCaller caller(port);
  for (int i = 0; i < 50 && carrier_detect(session.port) == 0; ++i) delay_ms(100);
  EXPECT_EQ(carrier_detect(session.port), 1);
  caller.send("x");
  EXPECT_EQ(receive_char_timed(5000), 'x');
  adopt_uart_speed();
  EXPECT_EQ(session.baud_rate, 9600);
}

TEST(AttachLine, ReportsAPortInUseAndAMissingDevice) {
  char error[128] = "";
  auto first = platform::VirtualModemLine::listen("127.0.0.1", 0, false, error, sizeof error);
  ASSERT_NE(first, nullptr);
  platform::LineTarget target{platform::LineKind::tcp, nullptr, "127.0.0.1", first->local_port()};
  EXPECT_FALSE(platform::attach_line(com1, target, error, sizeof error));
  EXPECT_NE(std::strstr(error, "in use"), nullptr) << error;

  platform::LineTarget tty{platform::LineKind::tty, "/dev/no-such-tty", nullptr, 0};
  EXPECT_FALSE(platform::attach_line(com1, tty, error, sizeof error));
  EXPECT_STREQ(error, "No such serial device: /dev/no-such-tty");

  platform::LineTarget bad{platform::LineKind::telnet, nullptr, "not-an-address", 23};
  EXPECT_FALSE(platform::attach_line(com1, bad, error, sizeof error));
  EXPECT_NE(std::strstr(error, "not-an-address"), nullptr) << error;
}

}  // namespace
