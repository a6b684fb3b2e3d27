#include "platform/line/hayes_core.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::AnswerMode;
using platform::HayesCore;
using State = HayesCore::State;

std::string take(platform::ByteQueue& q) {
  std::string s(reinterpret_cast<const char*>(q.front()), q.size());
  q.clear();
  return s;
}

// A core with time under the test's control.
struct Modem {
  HayesCore core;
  int64_t t = 100000;

  std::string type(const std::string& text) {
    core.terminal_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), t);
    return take(core.to_terminal());
  }
  std::string at(int64_t ms) {
    t = ms;
    core.tick(t);
    return take(core.to_terminal());
  }
  std::string pass(int64_t ms) { return at(t + ms); }
  // ATA, and the answer's handshake; what the host read meanwhile.
  std::string answer() {
    std::string got = type("ATA\r");
    return got + pass(HayesCore::answer_handshake_ms);
  }
  void caller(const std::string& text) {
    core.caller_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), t);
  }
};

struct CommandCase {
  const char* typed;
  const char* answer;  // what the host reads back, echo included
};

TEST(HayesCore, CommandsAnswerWithEchoAndResultCodes) {
  const CommandCase cases[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"at\r", "at\r\r\nOK\r\n"},
      {"ATZ\r", "ATZ\r\r\nOK\r\n"},
      {"AT&F\r", "AT&F\r\r\nOK\r\n"},
      {"ATE1V1Q0\r", "ATE1V1Q0\r\r\nOK\r\n"},
      {"ATS0=2\r", "ATS0=2\r\r\nOK\r\n"},
      {"ATS0?\r", "ATS0?\r\r\n000\r\n\r\nOK\r\n"},
      {"ATI\r", "ATI\r\r\nPelicove virtual modem\r\n\r\nOK\r\n"},
      {"AT&C1&D2\r", "AT&C1&D2\r\r\nOK\r\n"},
      {"ATH\r", "ATH\r\r\nOK\r\n"},
      {"ATH0\r", "ATH0\r\r\nOK\r\n"},
      {"ATM0L1X4\r", "ATM0L1X4\r\r\nOK\r\n"},
      {"AT S0 = 1\r", "AT S0 = 1\r\r\nOK\r\n"},
      {"ATA\r", "ATA\r\r\nNO CARRIER\r\n"},  // nobody is calling
      {"ATO\r", "ATO\r\r\nNO CARRIER\r\n"},  // no call to go back to
      {"ATDT123\r", "ATDT123\r\r\nERROR\r\n"},
      {"ATE2\r", "ATE2\r\r\nERROR\r\n"},
      {"AT&D4\r", "AT&D4\r\r\nERROR\r\n"},
      {"AT&X\r", "AT&X\r\r\nERROR\r\n"},
      {"ATS300=1\r", "ATS300=1\r\r\nERROR\r\n"},
      {"ATS0=256\r", "ATS0=256\r\r\nERROR\r\n"},
      {"ATS0\r", "ATS0\r\r\nERROR\r\n"},
      {"ATX\x08Z\r", "ATX\x08Z\r\r\nOK\r\n"},  // backspace edits the line
      {"hello\r", "hello\r"},                   // no AT: nothing to do
  };
  for (const auto& c : cases) {
    Modem m;
    EXPECT_EQ(m.type(c.typed), c.answer) << c.typed;
  }
}

TEST(HayesCore, EchoQuietAndNumericCodesChangeWhatComesBack) {
  Modem m;
  EXPECT_EQ(m.type("ATE0\r"), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(m.type("AT\r"), "\r\nOK\r\n");
  EXPECT_EQ(m.type("ATV0\r"), "0\r");
  EXPECT_EQ(m.type("ATFOO\r"), "4\r");
  EXPECT_EQ(m.type("ATQ1\r"), "");
  EXPECT_EQ(m.type("ATQ0V1\r"), "\r\nOK\r\n");
  EXPECT_EQ(m.type("ATZ\r"), "\r\nOK\r\n");  // the profile comes back: echo on again
  EXPECT_EQ(m.type("AT\r"), "AT\r\r\nOK\r\n");
  EXPECT_EQ(m.type("AT&F\r"), "AT&F\r\r\nOK\r\n");
}

TEST(HayesCore, TooLongACommandIsAnError) {
  Modem m;
  m.type("ATE0\r");
  EXPECT_EQ(m.type("AT" + std::string(100, 'M') + "\r"), "\r\nERROR\r\n");
  EXPECT_EQ(m.type("AT\r"), "\r\nOK\r\n");
}

TEST(HayesCore, CallerRingsEverySixSecondsWithRiAndGetsNoAnswerAfterTenRings) {
  Modem m;
  m.core.set_dtr(true, m.t);
  ASSERT_TRUE(m.core.caller_arrived(m.t));
  EXPECT_EQ(take(m.core.to_terminal()), "\r\nRING\r\n");
  EXPECT_TRUE(m.core.status() & platform::msr_ri);
  EXPECT_EQ(m.pass(2000), "");
  EXPECT_FALSE(m.core.status() & platform::msr_ri);  // between rings
  EXPECT_EQ(m.core.next_timer(), m.t + 4000);
  int rings = 1;
  for (int i = 0; i < 20 && m.core.state() == State::ringing; ++i) {
    std::string got = m.at(m.core.next_timer());
    if (got == "\r\nRING\r\n") ++rings;
  }
  EXPECT_EQ(rings, 10);
  EXPECT_EQ(m.core.state(), State::idle);
  EXPECT_TRUE(m.core.take_disconnect());
  EXPECT_EQ(take(m.core.to_caller()), "\r\nNO ANSWER\r\n");
  EXPECT_EQ(m.t - 100000, 60000);
  EXPECT_FALSE(m.core.status() & platform::msr_ri);
}

TEST(HayesCore, AnswerGivesConnectWithTheUartSpeedAndCarrier) {
  Modem m;
  m.core.set_speed(19200);
  m.core.caller_arrived(m.t);
  take(m.core.to_terminal());
  m.caller("ignored before the answer");
  EXPECT_EQ(m.type("ATA\r"), "ATA\r");
  // While the modems train: no carrier, nothing passes either way, and keys are not read.
  EXPECT_EQ(m.core.state(), State::answering);
  EXPECT_FALSE(m.core.status() & platform::msr_dcd);
  EXPECT_EQ(m.core.next_timer(), m.t + HayesCore::answer_handshake_ms);
  m.caller("ignored while answering");
  EXPECT_EQ(m.type("ATA\r"), "");
  EXPECT_EQ(m.pass(HayesCore::answer_handshake_ms - 1), "");
  EXPECT_EQ(m.pass(1), "\r\nCONNECT 19200\r\n");
  EXPECT_EQ(m.core.state(), State::online);
  EXPECT_TRUE(m.core.to_caller().empty());
  EXPECT_TRUE(m.core.status() & platform::msr_dcd);
  EXPECT_FALSE(m.core.status() & platform::msr_ri);
  m.caller("hello");
  EXPECT_EQ(take(m.core.to_terminal()), "hello");
  m.type("ATZ\r");  // data now, not a command
  EXPECT_EQ(take(m.core.to_caller()), "ATZ\r");
}

// What the host reads when it answers at each UART speed, verbose and numeric.
TEST(HayesCore, ConnectResultNamesTheSpeedAsHayesModemsDo) {
  struct SpeedCase {
    int32_t speed;
    const char* verbose;
    const char* numeric;
  };
  const SpeedCase cases[] = {
      {300, "\r\nCONNECT\r\n", "1\r"},          {1200, "\r\nCONNECT 1200\r\n", "5\r"},
      {2400, "\r\nCONNECT 2400\r\n", "10\r"},   {4800, "\r\nCONNECT 4800\r\n", "11\r"},
      {7200, "\r\nCONNECT 7200\r\n", "13\r"},   {9600, "\r\nCONNECT 9600\r\n", "12\r"},
      {14400, "\r\nCONNECT 14400\r\n", "15\r"}, {19200, "\r\nCONNECT 19200\r\n", "16\r"},
      {38400, "\r\nCONNECT 38400\r\n", "17\r"}, {57600, "\r\nCONNECT 57600\r\n", "18\r"},
      {115200, "\r\nCONNECT 115200\r\n", "19\r"},
  };
  for (const auto& c : cases) {
    for (bool verbose : {true, false}) {
      Modem m;
      m.core.set_speed(c.speed);
      m.type("ATE0\r");
      if (!verbose) m.type("ATV0\r");
      m.core.caller_arrived(m.t);
      take(m.core.to_terminal());
      EXPECT_EQ(m.answer(), verbose ? c.verbose : c.numeric) << c.speed;
      // Back on line after an escape gives the same result.
      m.pass(1500);
      m.type("+++");
      EXPECT_EQ(m.pass(1500), verbose ? "\r\nOK\r\n" : "0\r");
      EXPECT_EQ(m.type("ATO\r"), verbose ? c.verbose : c.numeric) << c.speed;
    }
  }
}

TEST(HayesCore, AutoAnswerAfterS0Rings) {
  Modem m;
  m.type("ATS0=2\r");
  m.core.caller_arrived(m.t);
  EXPECT_EQ(take(m.core.to_terminal()), "\r\nRING\r\n");
  EXPECT_EQ(m.pass(6000), "\r\nRING\r\n");
  EXPECT_EQ(m.pass(HayesCore::answer_handshake_ms), "\r\nCONNECT 2400\r\n");
  EXPECT_EQ(m.core.state(), State::online);
}

TEST(HayesCore, EscapeNeedsGuardTimesAndOnlineReturnsToData) {
  Modem m;
  m.core.set_speed(9600);
  m.core.caller_arrived(m.t);
  m.answer();
  m.pass(1000);
  m.type("+++");  // guard time before: passes
  EXPECT_EQ(m.pass(500), "");     // guard time after not over yet
  EXPECT_EQ(m.pass(500), "\r\nOK\r\n");
  EXPECT_EQ(m.core.state(), State::online_command);
  EXPECT_TRUE(m.core.status() & platform::msr_dcd);
  EXPECT_EQ(take(m.core.to_caller()), "+++");  // the pluses went to the caller as data
  m.caller("held");
  EXPECT_EQ(m.type("ATO\r"), "ATO\r\r\nCONNECT 9600\r\nheld");
  EXPECT_EQ(m.core.state(), State::online);
}

TEST(HayesCore, EscapeIsCancelledByDataTooSoonBeforeOrAfter) {
  Modem m;
  m.core.caller_arrived(m.t);
  m.answer();
  m.pass(1000);
  m.type("x");
  m.pass(500);
  m.type("+++");  // only 500 ms of silence before
  EXPECT_EQ(m.pass(2000), "");
  EXPECT_EQ(m.core.state(), State::online);
  m.pass(1000);
  m.type("+++");
  m.pass(300);
  m.type("y");  // data inside the guard time after
  EXPECT_EQ(m.pass(2000), "");
  EXPECT_EQ(m.core.state(), State::online);
  m.pass(1000);
  m.type("data+++");  // the pluses follow data at once, in the same burst
  EXPECT_EQ(m.pass(2000), "");
  EXPECT_EQ(m.core.state(), State::online);
  m.pass(1000);
  m.type("++");
  m.pass(1500);  // the pluses too far apart
  m.type("+");
  EXPECT_EQ(m.pass(2000), "");
  EXPECT_EQ(m.core.state(), State::online);
}

TEST(HayesCore, HangUpByCommandOrDtrClosesTheCall) {
  {
    Modem m;
    m.core.set_dtr(true, m.t);
    m.core.caller_arrived(m.t);
    m.answer();
    m.pass(1000);
    m.type("+++");
    m.pass(1000);
    EXPECT_EQ(m.type("ATH\r"), "ATH\r\r\nOK\r\n");
    EXPECT_TRUE(m.core.take_disconnect());
    EXPECT_EQ(m.core.state(), State::idle);
    EXPECT_FALSE(m.core.status() & platform::msr_dcd);
  }
  {
    Modem m;
    m.core.set_dtr(true, m.t);
    m.core.caller_arrived(m.t);
    m.answer();
    m.core.set_dtr(false, m.t);
    EXPECT_TRUE(m.core.take_disconnect());
    EXPECT_EQ(m.core.state(), State::idle);
    EXPECT_EQ(take(m.core.to_terminal()), "\r\nNO CARRIER\r\n");
  }
  {
    Modem m;  // &D0: DTR is ignored
    m.type("AT&D0\r");
    m.core.set_dtr(true, m.t);
    m.core.caller_arrived(m.t);
    m.answer();
    m.core.set_dtr(false, m.t);
    EXPECT_FALSE(m.core.take_disconnect());
    EXPECT_EQ(m.core.state(), State::online);
  }
}

TEST(HayesCore, CallerLeavingGivesNoCarrierAndDropsHisQueuedData) {
  Modem m;
  m.core.caller_arrived(m.t);
  m.answer();
  take(m.core.to_terminal());
  m.type("queued for him");
  m.core.caller_left(m.t);
  EXPECT_EQ(take(m.core.to_terminal()), "\r\nNO CARRIER\r\n");
  EXPECT_TRUE(m.core.to_caller().empty());
  EXPECT_FALSE(m.core.status() & platform::msr_dcd);
  EXPECT_EQ(m.type("AT\r"), "AT\r\r\nOK\r\n");  // command mode again
}

TEST(HayesCore, CallerLeavingOrDtrDroppingEndsTheAnswerBeforeConnect) {
  for (bool caller_leaves : {true, false}) {
    Modem m;
    m.core.set_dtr(true, m.t);
    m.core.caller_arrived(m.t);
    m.type("ATE0\r");
    m.type("ATA\r");
    if (caller_leaves) {
      m.core.caller_left(m.t);
    } else {
      m.core.set_dtr(false, m.t);
      EXPECT_TRUE(m.core.take_disconnect());
    }
    EXPECT_EQ(m.core.state(), State::idle) << caller_leaves;
    EXPECT_EQ(m.pass(HayesCore::answer_handshake_ms), "\r\nNO CARRIER\r\n") << caller_leaves;
    EXPECT_EQ(m.core.next_timer(), -1);
    EXPECT_FALSE(m.core.status() & platform::msr_dcd);
  }
}

TEST(HayesCore, SecondCallerIsRefusedWhileRingingOrOnLine) {
  Modem m;
  m.core.set_dtr(true, m.t);
  EXPECT_TRUE(m.core.caller_arrived(m.t));
  EXPECT_FALSE(m.core.caller_arrived(m.t));
  m.answer();
  EXPECT_FALSE(m.core.caller_arrived(m.t));
  m.core.caller_left(m.t);
  EXPECT_FALSE(m.core.caller_arrived(m.t));  // until the host has hung up in turn
  m.core.set_dtr(false, m.t);
  EXPECT_TRUE(m.core.caller_arrived(m.t));
}

// After a call that the caller ended, the host may go on writing the call's text into command mode
// before it notices; an "at" in it starts a command line, and its "A" would answer a caller who
// rings meanwhile, who would then receive the host's restart ("AT", "ATZ") instead of his logon
// prompt. So no caller is let in until the host hangs up (DTR, ATH0 or ATZ), and then only its
// commands reach the modem.
TEST(HayesCore, NoNewCallerUntilTheHostHasHungUpAfterTheCallerLeft) {
  struct Case {
    const char* hang_up;  // nullptr: DTR drops
  };
  for (const Case c : {Case{nullptr}, Case{"ATH0\r"}, Case{"ATH\r"}, Case{"ATZ\r"}}) {
    const std::string name = c.hang_up != nullptr ? c.hang_up : "DTR";
    Modem m;
    m.core.set_dtr(true, m.t);
    m.core.caller_arrived(m.t);
    m.answer();
    m.core.caller_left(m.t);
    EXPECT_TRUE(m.core.awaiting_host()) << name;
    EXPECT_FALSE(m.core.caller_arrived(m.t)) << name;
    m.type("What a day\r");  // the call's last text: "at a day" reads as a command line
    EXPECT_EQ(m.core.state(), State::idle) << name;
    EXPECT_EQ(m.pass(7000), "") << name;  // no ring
    if (c.hang_up == nullptr) {
      m.core.set_dtr(false, m.t);
      m.core.set_dtr(true, m.t);
    } else {
      m.type(c.hang_up);
    }
    EXPECT_FALSE(m.core.awaiting_host()) << name;
    ASSERT_TRUE(m.core.caller_arrived(m.t)) << name;
    EXPECT_NE(take(m.core.to_terminal()).find("RING"), std::string::npos) << name;
    EXPECT_EQ(m.type("AT\r"), "AT\r\r\nOK\r\n") << name;  // the restart reaches the modem
    EXPECT_EQ(m.type("ATZ\r"), "ATZ\r\r\nOK\r\n") << name;
    EXPECT_EQ(m.core.state(), State::ringing) << name;
    EXPECT_TRUE(m.core.to_caller().empty()) << name;
  }
  // A call that the host ends leaves nothing to wait for.
  Modem m;
  m.core.set_dtr(true, m.t);
  m.core.caller_arrived(m.t);
  m.answer();
  m.core.set_dtr(false, m.t);
  EXPECT_FALSE(m.core.awaiting_host());
  EXPECT_TRUE(m.core.caller_arrived(m.t));
}

TEST(HayesCore, OffHookTheLineIsBusyForCallersUntilOnHookOrReset) {
  for (const char* back : {"ATH0\r", "ATH\r", "ATZ\r"}) {
    Modem m;
    EXPECT_EQ(m.type("ATH1\r"), "ATH1\r\r\nOK\r\n");
    EXPECT_FALSE(m.core.caller_arrived(m.t)) << back;
    EXPECT_EQ(m.pass(7000), "");  // no ring reaches the host
    m.type(back);
    EXPECT_TRUE(m.core.caller_arrived(m.t)) << back;
    EXPECT_EQ(m.core.state(), State::ringing) << back;
  }
}

TEST(HayesCore, IsdnRingsWithRiOnlyAndAnswersWhenDtrRises) {
  Modem m;
  m.core.set_answer_mode(AnswerMode::isdn);
  m.core.caller_arrived(m.t);
  EXPECT_EQ(take(m.core.to_terminal()), "");
  EXPECT_TRUE(m.core.status() & platform::msr_ri);
  EXPECT_EQ(m.pass(3000), "");
  EXPECT_TRUE(m.core.status() & platform::msr_ri);
  m.core.set_dtr(true, m.t);
  EXPECT_EQ(m.core.state(), State::online);
  EXPECT_TRUE(m.core.status() & platform::msr_dcd);
  EXPECT_FALSE(m.core.status() & platform::msr_ri);
  EXPECT_EQ(take(m.core.to_terminal()), "");
  m.core.set_dtr(false, m.t);
  EXPECT_TRUE(m.core.take_disconnect());
}

TEST(HayesCore, FaxModeHasCarrierAsSoonAsTheCallerConnects) {
  Modem m;
  m.core.set_answer_mode(AnswerMode::fax);
  m.core.caller_arrived(m.t);
  EXPECT_TRUE(m.core.status() & platform::msr_dcd);
  EXPECT_EQ(take(m.core.to_terminal()), "");
  m.caller("x");
  EXPECT_EQ(take(m.core.to_terminal()), "x");
}

}  // namespace
