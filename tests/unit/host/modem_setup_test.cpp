// The modem after a call: restarted, and back to the operator's profile whatever a call did to it.
#include "host/modem_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/text.h"
#include "serial/script_fixture.h"

namespace {

// A scripted Hayes modem that takes commands line by line: ATQ1 silences its result codes, ATZ
// brings back its stored profile (result codes on); a dead one answers nothing at all.
struct ScriptModem {
  bool quiet = false;
  bool dead = false;
  std::string command;
  std::string executed;  // every command line taken, each ending in '|'

  void take(platform::ScriptLine& line, const std::string& block) {
    for (char c : block) {
      if (c != '\r') {
        command.push_back(c);
        continue;
      }
      executed += command + "|";
      if (command.find("Q1") != std::string::npos) quiet = true;
      if (command.find("Z") != std::string::npos || command.find("Q0") != std::string::npos) quiet = false;
      command.clear();
      if (!quiet && !dead) line.inject("\r\nOK\r\n");
    }
  }
};

class ModemSetupTest : public ScriptPortTest {
 protected:
  void SetUp() override {
    ScriptPortTest::SetUp();
    open_port();
    line->on_transmit = [this](platform::ScriptLine& l, const std::string& block) { modem.take(l, block); };
    copy_text(settings.init_string, "ATE1Q0V1S0=0\r");  // as the configuration reader keeps it
  }
  ScriptModem modem;
};

struct RestartCase {
  const char* name;
  bool quiet;         // a caller's data left the modem silent
  bool dead;          // the modem answers nothing any more
  const char* reset;  // RESET:
  bool restarted;
  const char* commands;  // the command lines the modem took
};

TEST_F(ModemSetupTest, RestartBringsBackTheOperatorsProfileOrGivesUp) {
  const RestartCase cases[] = {
      {"answering modem", false, false, "", true, "AT|ATE1Q0V1S0=0|"},
      {"answering modem with a reset", false, false, "ATZ\r", true, "AT|ATZ|ATE1Q0V1S0=0|"},
      {"silenced modem, reset", true, false, "ATZ\r", true, "AT|AT|AT|ATZ|ATE1Q0V1S0=0|"},
      {"silenced modem, no reset: the init", true, false, "", true, "AT|AT|AT|ATE1Q0V1S0=0|"},
      {"dead modem", false, true, "ATZ\r", false, "AT|AT|AT|ATZ|ATZ|ATZ|"},
  };
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.name);
    modem = ScriptModem{};
    modem.quiet = c.quiet;
    modem.dead = c.dead;
    copy_text(settings.reset_string, c.reset);
    session.fatal_error = 0;
    session.stop_requested = 0;
    session.error_text[0] = '\0';
    EXPECT_EQ(restart_modem(), c.restarted);
    EXPECT_EQ(modem.executed, c.commands);
    if (c.restarted) {
      EXPECT_EQ(session.fatal_error, 0);
      EXPECT_EQ(session.stop_requested, 0);
    } else {
      EXPECT_NE(session.fatal_error, 0);
      EXPECT_EQ(session.stop_requested, 1);
      EXPECT_STREQ(session.error_text, "Modem would not restart\n");
    }
  }
}

TEST_F(ModemSetupTest, LocalLogonTakesTheLineOffHookAndPutsItBack) {
  take_line_off_hook();
  put_line_on_hook();
  EXPECT_EQ(modem.executed, "ATH1|ATH0|");
  // FAX software and ISDN adapters take no commands from the host.
  for (int fax : {1, 0}) {
    settings.fax_mode = static_cast<int16_t>(fax);
    settings.isdn_mode = static_cast<int16_t>(1 - fax);
    modem.executed.clear();
    take_line_off_hook();
    put_line_on_hook();
    EXPECT_EQ(modem.executed, "") << "fax " << fax;
  }
}

}  // namespace
