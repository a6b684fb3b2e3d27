// A transfer program on the caller's line without CARRIER:: the modem's "NO CARRIER" ends it once
// nothing but modem talk follows; the same line inside the transfer's data ends nothing.
#include "modem/caller_relay.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <cstring>
#include <string>

#include "config/session_state.h"
#include "modem/caller_line.h"
#include "modem/session_io.h"
#include "platform/clock/clock.h"
#include "serial/serial_port.h"
#include "support/session_harness.h"
#include "support/temp_dir.h"

namespace {

// The caller's side: sends its script once the program has said "go", keeps what it gets.
class CallerSide : public platform::RelayLine {
 public:
  std::string to_send;
  std::string got;
  std::size_t receive(uint8_t* out, std::size_t max) override {
    if (got.find("go") == std::string::npos || at_ >= to_send.size()) return 0;
    const std::size_t n = std::min(max, to_send.size() - at_);
    to_send.copy(reinterpret_cast<char*>(out), n, at_);
    at_ += n;
    return n;
  }
  std::size_t transmit(const uint8_t* data, std::size_t n) override {
    got.append(reinterpret_cast<const char*>(data), n);
    return n;
  }
  bool connected() override { return true; }

 private:
  std::size_t at_ = 0;
};

platform::ChildStarter shell(const char* script) {
  return [script](int fd, platform::ChildEnd) -> pid_t {
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fd, 0);
      dup2(fd, 1);
      execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
}

TEST(CallerRelay, NoCarrierInATransferIsTheModemsOnlyWhenModemTalkAloneFollows) {
  struct Case {
    const char* name;
    std::string caller_sends;
    const char* program;
    bool gone;
    const char* got_when_gone = "go\n";
  };
  const Case cases[] = {
      {"the line inside an upload", "data\r\nNO CARRIER\r\n\x18more data\x01", "echo go; head -c 28 >/dev/null; echo done",
       false},
      {"a hang-up before the receiver starts", "\r\nNO CARRIER\r\n", "echo go; exec sleep 30", true},
      {"a hang-up, then a ring", "\r\nNO CARRIER\r\n\r\nRING\r\n", "echo go; exec sleep 30", true},
      // A program that gives up by itself on what the modem said: the call still ends.
      {"a hang-up that ends the program", "\r\nNO CARRIER\r\n", "echo go; head -c 1 >/dev/null", true},
      // The modem, now in command mode, echoes what the program had sent it.
      {"a hang-up, then the modem's echo", "\r\nNO CARRIER\r\n\x18\x01\xf0\x8a", "printf 'go\\030\\001\\360\\212'; exec sleep 30",
       true, "go\x18\x01\xf0\x8a"},
  };
  for (const Case& c : cases) {
    platform::set_clock(nullptr);
    session = SessionState{};
    begin_caller_line();
    CallerSide caller;
    caller.to_send = c.caller_sends;
    platform::set_line_relay(&caller);
    const auto start = std::chrono::steady_clock::now();
    platform::RelayResult result;
    {
      CallerRelay relay;
      result = relay.run(shell(c.program), platform::ChildEnd::socket_pair);
    }
    platform::set_line_relay(nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(caller_is_gone(), c.gone) << c.name;
    EXPECT_EQ(result.caller_gone, c.gone) << c.name;
    if (c.gone) {
      EXPECT_GE(took, std::chrono::milliseconds(CallerRelay::no_carrier_confirm_ms)) << c.name;
      EXPECT_LT(took, std::chrono::milliseconds(CallerRelay::no_carrier_confirm_ms + 5000)) << c.name;
      EXPECT_EQ(caller.got, c.got_when_gone) << c.name;  // nothing more went to a modem in command mode
    } else {
      EXPECT_EQ(result.exit_status, 0) << c.name;
      EXPECT_EQ(caller.got, "go\ndone\n") << c.name;
    }
  }
}

// The caller hangs up just as the program is being started: the modem's "NO CARRIER" reaches the
// driver before it steps aside, and is heard by the relay all the same.
TEST(CallerRelay, TheModemsNoCarrierBeforeTheHandOverIsHeard) {
  SessionHarness h;
  h.line()->inject("\r\nNO CARRIER\r\n");
  for (int i = 0; i < 100 && serial_peek(session.port, 11) < 0; ++i) h.clock.wait_until(h.clock.monotonic_ms() + 10);
  ASSERT_GE(serial_peek(session.port, 11), 0) << "the driver did not receive the modem's line";
  serial_suspend(session.port);
  platform::RelayResult result;
  {
    CallerRelay relay;
    // Reads the first byte the caller sends, or gives up after 10 s.
    result = relay.run(shell("timeout 10 head -c 1 >/dev/null"), platform::ChildEnd::socket_pair);
  }
  serial_resume(session.port);
  EXPECT_TRUE(result.caller_gone);
  EXPECT_TRUE(caller_is_gone());
}

// What the caller typed behind the command that started the program reaches the program, but not
// the second half of that command's Enter.
TEST(CallerRelay, TheDriversUnreadBytesGoToTheProgramWithoutTheEntersSecondHalf) {
  const std::pair<const char*, const char*> enters[] = {{"CR LF", "S\r\nab"}, {"CR NUL", "S\r\0ab"}, {"CR", "S\rab"}};
  for (const auto& [name, typed] : enters) {
    TempDrive drive;
    SessionHarness h;
    h.type(std::string(typed, name == std::string("CR NUL") ? 6 : std::strlen(typed)));
    char command[2];
    ASSERT_EQ(input_line(1, command, echo_plain, 60000), 0) << name;
    ASSERT_STREQ(command, "S") << name;
    for (int i = 0; i < 100 && serial_peek(session.port, 1) < 0; ++i) h.clock.wait_until(h.clock.monotonic_ms() + 10);
    const std::string got = drive.host("got");
    serial_suspend(session.port);
    {
      CallerRelay relay;
      relay.run(shell(("timeout 10 head -c 2 > '" + got + "'").c_str()), platform::ChildEnd::socket_pair);
    }
    serial_resume(session.port);
    EXPECT_EQ(drive.read("got"), "ab") << name;
  }
}

}  // namespace
