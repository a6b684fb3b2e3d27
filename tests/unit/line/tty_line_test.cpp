// The tty backend on a pseudo-terminal pair: the host's side opens the slave as its serial
// device, the test plays the far end on the master.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/session_state.h"
#include "config/settings.h"
#include "modem/timers.h"
#include "platform/clock/clock.h"
#include "platform/io/io_bus.h"
#include "platform/line/tty_line.h"
#include "platform/uart/attach.h"
#include "serial/serial_port.h"

namespace {

// The line is attached and the serial port opened at this same base address, which is how the two
// meet.
constexpr uint16_t com2 = 0x2F8;

class TtyLineTest : public ::testing::Test {
 protected:
  // The line has to be attached before serial_open. When an ASSERT here fails, the test body is
  // skipped but TearDown still runs, hence its null check on the port.
  void SetUp() override {
    platform::set_clock(nullptr);
    platform::io_reset();
    set_default_settings(settings);
    session = SessionState{};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The slave descriptor stays open beside the device's own: it supplies the path, and the tests
    // read the speed through it.
    std::snprintf(path, sizeof path, "%s", ttyname(slave));
    char error[128] = "";
    platform::LineTarget target{platform::LineKind::tty, path, nullptr, 0};
    ASSERT_TRUE(platform::attach_line(com2, target, error, sizeof error)) << error;
    session.port = serial_open(com2, 0x0B);
    ASSERT_NE(session.port, nullptr);
  }
  // Takes things down in the reverse order: the port is closed while its line is still attached,
  // and the pty descriptors go last.
  void TearDown() override {
    if (session.port != nullptr) serial_close(session.port);
    session.port = nullptr;
    platform::detach_line();
    platform::io_reset();
    close(master);
    close(slave);
  }

  // Reads until at least count bytes have come, since one read may return only part of them. The 5
  // seconds bound each wait, not the whole call; on a timeout the short result makes the caller's
  // comparison fail.
  std::string master_read(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  int master = -1;
  int slave = -1;
  char path[128] = "";
};

TEST_F(TtyLineTest, MovesEveryByteValueBothWaysAtTheDivisorsSpeed) {
  serial_set_line(session.port, 14400, 'N', 8, 1);
  // Terminal settings belong to the device, not to a descriptor, so a speed set through the line's
  // descriptor shows on this one.
  EXPECT_EQ(platform::tty_get_speed(slave), 14400);
  serial_set_line(session.port, 7200, 'N', 8, 1);
  EXPECT_EQ(platform::tty_get_speed(slave), 7200);

  // The 256 values include CR, LF, ^C and XON/XOFF, which a terminal not in raw mode would
  // translate, act on or swallow.
  std::string payload;
  for (int i = 0; i < 256; ++i) payload.push_back(static_cast<char>(i));
  ASSERT_EQ(write(master, payload.data(), payload.size()), 256);
  std::string got;
  while (got.size() < payload.size()) {
    int c = receive_char_timed(5000);
    if (c < 0) break;
    got.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(got, payload);

  // With unsigned char, values from 128 up are passed on as positive numbers.
  for (unsigned char c : payload) send_char_wait(c);
  EXPECT_EQ(master_read(payload.size()), payload);
}

TEST_F(TtyLineTest, APtyHasNoStatusLinesAndReadsAsALoopedBackCable) {
  auto* tty = dynamic_cast<platform::TtyLine*>(platform::attached_line());
  ASSERT_NE(tty, nullptr);
  EXPECT_FALSE(tty->has_status_lines());
  EXPECT_EQ(carrier_detect(session.port), 1);
  EXPECT_EQ(ring_indicator(session.port), 0);
  EXPECT_EQ(tty->modem_status(), platform::msr_dcd | platform::msr_dsr | platform::msr_cts);
}

// SetUp has already opened this path through attach_line. The fixture's own slave descriptor was
// open then and did not count as use.
TEST_F(TtyLineTest, ASecondOpenOfTheSameDeviceIsRefused) {
  char error[128] = "";
  auto second = platform::TtyLine::open_device(path, error, sizeof error);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(std::strstr(error, "in use"), nullptr) << error;
}

// /dev/null exists and can be opened, so the refusal has to come from a check that it is a
// terminal.
TEST_F(TtyLineTest, APathThatIsNoTerminalIsRefused) {
  char error[128] = "";
  auto line = platform::TtyLine::open_device("/dev/null", error, sizeof error);
  EXPECT_EQ(line, nullptr);
  EXPECT_STREQ(error, "Not a serial device: /dev/null");
}

}  // namespace
