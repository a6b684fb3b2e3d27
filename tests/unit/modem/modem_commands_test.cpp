#include "modem/modem_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/text.h"
#include "modem/timers.h"
#include "serial/script_fixture.h"

namespace {

using ModemCommandsTest = ScriptPortTest;

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

struct ConnectCase {
  const char* reply;
  int32_t speed;     // baud_rate afterwards (0: none)
  int ata_first;     // "ATA\r" sent by the first pass
};

TEST_F(ModemCommandsTest, ConnectTableGivesTheSpeedOrTheNextStep) {
  const ConnectCase cases[] = {
      {"CONNECT 115200", 115200, 0}, {"CONNECT 57600", 57600, 0}, {"CONNECT 38400", 38400, 0},
      {"CONNECT 19200", 19200, 0},   {"CONNECT 14400", 14400, 0}, {"CONNECT 9600", 9600, 0},
      {"CONNECT 7200", 7200, 0},     {"CONNECT 4800", 4800, 0},   {"CONNECT 2400/ARQ", 2400, 0},
      {"CONNECT 12000", 1200, 0},    {"CONNECT", 300, 0},         {"xxCONNECT 9600/V42bis", 9600, 0},
      {"NO CARRIER", 0, 0},          {"RING", 0, 0},              {"CONNECT ", 0, 1},
      {"CONNECT 28800", 0, 1},       {"", 0, 1},                  {"NO CARRIER ", 0, 1},
  };
  open_port(2400);
  for (const auto& c : cases) {
    line->take_sent();
    copy_text(session.response, c.reply);
    // Only the first pass is looked at here: the modem says nothing more, so a pass that sends
    // "ATA\r" is followed by five more of them, one per empty 10 s reply.
    handle_connect();
    std::string sent = line->take_sent();
    EXPECT_EQ(session.baud_rate, c.speed) << c.reply;
    if (c.speed != 0) {
      EXPECT_EQ(platform::uart_at(com1)->speed(), c.speed) << c.reply;
    }
    int expected_ata = c.ata_first ? 6 : (std::strcmp(c.reply, "RING") == 0 ? 5 : 0);
    if (c.speed != 0 || std::strcmp(c.reply, "NO CARRIER") == 0) expected_ata = 0;
    EXPECT_EQ(count_of(sent, "ATA\r"), expected_ata) << c.reply;
  }
}

TEST_F(ModemCommandsTest, RingOnlyRepliesAreReadFiveMoreTimes) {
  open_port(2400);
  copy_text(session.response, "RING");
  // The modem keeps reporting rings every 6 s and never connects.
  for (int t = 6000; t < 120000; t += 6000) clock.after(t, [this] { line->inject("\r\nRING\r\n"); });
  int64_t start = now();
  handle_connect();
  EXPECT_EQ(session.baud_rate, 0);
  EXPECT_EQ(line->take_sent(), "");
  EXPECT_GE(now() - start, 5 * 6000);
  EXPECT_LT(now() - start, 6 * 6000 + 200);
}

TEST_F(ModemCommandsTest, EmptyReplyAnswersAgainUntilTheModemConnects) {
  open_port(2400);
  session.response[0] = '\0';
  line->on_transmit = [this](platform::ScriptLine& l, const std::string& block) {
    if (block.find('\r') != std::string::npos) {
      clock.after(2000, [&l] { l.inject("\r\nCONNECT 9600\r\n"); });
    }
  };
  settings.debug = 1;
  handle_connect();
  EXPECT_EQ(session.baud_rate, 9600);
  EXPECT_EQ(platform::uart_at(com1)->speed(), 9600);
  EXPECT_EQ(count_of(line->take_sent(), "ATA\r"), 1);
}

TEST_F(ModemCommandsTest, LockedSpeedLeavesUartAndBaudRateAlone) {
  open_port(19200);
  settings.baud_locked = 1;
  settings.config_baud = 19200;
  session.baud_rate = 19200;
  copy_text(session.response, "CONNECT 2400");
  platform::io_trace_start();
  int64_t start = now();
  handle_connect();
  EXPECT_TRUE(writes_of(platform::io_trace_take()).empty());
  EXPECT_EQ(session.baud_rate, 19200);
  EXPECT_EQ(now(), start);
}

TEST_F(ModemCommandsTest, RemoteTextBreaksTheLineAfter83Characters) {
  open_port();
  line->take_sent();
  std::string text84(83, 'a');
  text84 += 'b';
  send_remote_text(text84.c_str(), 1000);
  EXPECT_EQ(line->take_sent(), std::string(83, 'a') + "\r\nb");
  send_remote_text(std::string(83, 'c').c_str(), 1000);
  EXPECT_EQ(line->take_sent(), std::string(83, 'c') + "\r\n");
  send_remote_text(std::string(82, 'd').c_str(), 1000);
  send_remote_text("ef", 1000);  // the count starts again with every call
  EXPECT_EQ(line->take_sent(), std::string(82, 'd') + "ef");
  send_remote_text("", 1000);
  EXPECT_EQ(line->take_sent(), "");
}

TEST_F(ModemCommandsTest, RemoteTextWaitsForRoomAndNeverDropsACharacter) {
  open_port();
  line->take_sent();
  line->set_transmit_capacity(0);
  // The far end takes nothing for 5 s (five time-outs of put_char_timed), then everything.
  clock.after(5000, [this] {
    line->set_transmit_capacity(static_cast<std::size_t>(-1));
    line->drain();
  });
  std::string text(1500, 'q');
  send_remote_text(text.c_str(), 1000);
  wait_transmit_empty(session.port);
  std::string sent = line->take_sent();
  EXPECT_EQ(count_of(sent, "q"), 1500);
}

TEST_F(ModemCommandsTest, PutCharTimedGivesUpAfterItsTime) {
  open_port();
  line->set_transmit_capacity(0);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(serial_put('a', session.port), 0);
  int64_t start = now();
  EXPECT_EQ(put_char_timed('b', session.port, 1000), 0);
  EXPECT_GE(now() - start, 1000);
  line->set_transmit_capacity(static_cast<std::size_t>(-1));
  line->drain();
  EXPECT_EQ(put_char_timed('b', session.port, 1000), 1);
}

TEST_F(ModemCommandsTest, CommandCharactersArePaced50MsApart) {
  open_port();
  line->take_sent();
  std::vector<int64_t> times;
  line->on_transmit = [this, &times](platform::ScriptLine&, const std::string& block) {
    for (std::size_t i = 0; i < block.size(); ++i) times.push_back(now());
  };
  int64_t start = now();
  send_modem_command("ATZ\r", 1000);
  EXPECT_EQ(line->take_sent(), "ATZ\r");
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 50);
  EXPECT_GE(now() - start, 200);
}

TEST_F(ModemCommandsTest, EscapeKeepsGuardTimesAroundThreePluses) {
  open_port();
  line->take_sent();
  std::vector<int64_t> times;
  line->on_transmit = [this, &times](platform::ScriptLine&, const std::string& block) {
    for (std::size_t i = 0; i < block.size(); ++i) times.push_back(now());
  };
  int64_t start = now();
  escape_to_command_mode();
  EXPECT_EQ(line->take_sent(), "+++");
  ASSERT_EQ(times.size(), 3u);
  EXPECT_GE(times[0] - start, 1000);
  EXPECT_GE(now() - times[2], 2000);
}

TEST_F(ModemCommandsTest, HangUpByDtrHoldsItLowForTwoSeconds) {
  open_port();
  std::vector<std::pair<int64_t, bool>> dtr;
  platform::io_trace_start();
  int64_t start = now();
  clock.after(1000, [&] { dtr.emplace_back(now(), line->dtr()); });
  clock.after(2500, [&] { dtr.emplace_back(now(), line->dtr()); });
  hang_up(session.port);
  auto w = writes_of(platform::io_trace_take());
  std::vector<platform::IoAccess> expected = {out_at(4, 0x0A), out_at(4, 0x0B)};
  EXPECT_EQ(w, expected);
  EXPECT_GE(now() - start, 4000);
  EXPECT_LE(now() - start, 4100);
  ASSERT_EQ(dtr.size(), 2u);
  EXPECT_FALSE(dtr[0].second);
  EXPECT_TRUE(dtr[1].second);
}

TEST_F(ModemCommandsTest, IsdnHangUpLeavesDtrLow) {
  settings.isdn_mode = 1;
  open_port();
  platform::io_out(com1 + 4, 0x0B);
  platform::io_trace_start();
  hang_up(session.port);
  auto w = writes_of(platform::io_trace_take());
  std::vector<platform::IoAccess> expected = {out_at(4, 0x0A), out_at(4, 0x0A)};
  EXPECT_EQ(w, expected);
  EXPECT_FALSE(line->dtr());
}

TEST_F(ModemCommandsTest, HangUpStringIsSentOnceAfterAReplyAndTwiceAfterSilence) {
  settings.hangup_defined = 1;
  copy_text(settings.hangup_string, "ATH0\r");
  open_port();
  line->take_sent();
  copy_text(session.response, "NO CARRIER");
  hang_up(session.port);
  EXPECT_EQ(line->take_sent(), "+++ATH0\r");
  session.response[0] = '\0';
  hang_up(session.port);
  EXPECT_EQ(line->take_sent(), "+++ATH0\r+++ATH0\r");
}

TEST_F(ModemCommandsTest, RaisingDtrWaitsUpToTenSecondsForCarrier) {
  settings.isdn_mode = 1;
  open_port();
  EXPECT_FALSE(line->dtr());
  clock.after(3000, [this] { line->set_status(platform::msr_dcd); });
  int64_t start = now();
  EXPECT_EQ(raise_dtr_wait_carrier(session.port), 1);
  EXPECT_EQ(now() - start, 3000);
  EXPECT_TRUE(line->dtr());

  line->set_status(0);
  start = now();
  EXPECT_EQ(raise_dtr_wait_carrier(session.port), 0);
  EXPECT_GE(now() - start, 10000);
  EXPECT_LE(now() - start, 11000);
}

}  // namespace
