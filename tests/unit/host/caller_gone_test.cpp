// A caller who hangs up: the modem's "NO CARRIER", its echo of the host's output in command mode, and
// the carrier, at every kind of prompt; and the Enter forms that span two prompts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "chat/operator_chat.h"
#include "mail/mail.h"
#include "modem/caller_line.h"
#include "modem/session_io.h"
#include "modem/timers.h"
#include "support/session_harness.h"

namespace {

constexpr int64_t hour_ms = 3600000;

// Each prompt a call can stand at, run once; returns its result (-1: given up).
struct Prompt {
  const char* name;
  std::function<int()> run;
};

const Prompt prompts[] = {
    {"line input", [] {
       char buffer[61];
       return input_line(60, buffer, echo_plain, 120000);
     }},
    {"one key, no echo", [] {
       char buffer[2];
       return input_line(1, buffer, echo_off, 120000);
     }},
    {"masked", [] {
       char buffer[10];
       return input_line(9, buffer, echo_masked, 60000);
     }},
    {"message editor", [] {
       for (auto& line : session.msg_lines) clear_buffer(msg_line_size, line);
       return edit_message_text(70, 60000);
     }},
    {"chat", [] { return edit_chat_text(75, 3600000); }},
};

TEST(CallerGone, NoCarrierEndsEveryPromptAtOnce) {
  for (const Prompt& p : prompts) {
    SessionHarness h;
    const int64_t start = h.clock.monotonic_ms();
    h.type("ab", 1000);
    h.type("\r\nNO CARRIER\r\n", 2000);
    // The CR in front of the modem's line is not an Enter: "ab" is not answered.
    EXPECT_EQ(p.run(), -1) << p.name;
    EXPECT_TRUE(caller_is_gone()) << p.name;
    EXPECT_EQ(session.carrier_present, 0) << p.name;
    EXPECT_LT(h.clock.monotonic_ms() - start, 2500) << p.name;
    // Every prompt after it gives up at once, whatever else arrives.
    h.type("typed after\r", 10);
    const int64_t second = h.clock.monotonic_ms();
    char buffer[20];
    EXPECT_EQ(input_line(19, buffer, echo_plain, 60000), -1) << p.name;
    EXPECT_LT(h.clock.monotonic_ms() - second, 100) << p.name;
    EXPECT_EQ(h.sent().find("NO CARRIER\r\n"), std::string::npos) << p.name << ": no line end after it";
  }
}

TEST(CallerGone, TheModemEchoingTheHostEndsEveryPrompt) {
  // A modem in command mode sends back everything the host writes, 20 ms later.
  for (const Prompt& p : prompts) {
    SessionHarness h;
    h.line()->on_transmit = [&h](platform::ScriptLine& line, const std::string& block) {
      h.clock.after(20, [&line, block] { line.inject(block); });
    };
    const int64_t start = h.clock.monotonic_ms();
    print_text("\r\n    Enter your choice, or press Enter for the list : ");
    int result = 0;
    // Without the verdict the echoed line ends would make each prompt return a line for ever.
    for (int i = 0; i < 20 && !caller_is_gone(); ++i) {
      new_lines(1, 0);
      print_text("    Type the name of the file you want : ");
      result = p.run();
    }
    EXPECT_EQ(result, -1) << p.name;
    EXPECT_TRUE(caller_is_gone()) << p.name;
    EXPECT_LT(h.clock.monotonic_ms() - start, 5000) << p.name;
  }
}

TEST(CallerGone, AnEchoOfThePromptsOwnErasingEndsIt) {
  // "Press <ENTER>" (no line end) echoed back fills its one-key line, the next echoed key is answered
  // with a backspace, whose echo is erased again, and so on: the replay has no line end, yet it ends
  // the call rather than feeding the modem until the prompt's minute is over.
  SessionHarness h;
  h.line()->on_transmit = [&h](platform::ScriptLine& line, const std::string& block) {
    h.clock.after(20, [&line, block] { line.inject(block); });
  };
  const int64_t start = h.clock.monotonic_ms();
  print_text("\t\tPress <ENTER> to Continue...");
  char buffer[2];
  EXPECT_EQ(input_line(1, buffer, echo_off, 60000), -1);
  EXPECT_TRUE(caller_is_gone());
  EXPECT_LT(h.clock.monotonic_ms() - start, 5000);
  EXPECT_LT(h.sent().size(), 400u) << "the prompt went on answering its own echo";
}

TEST(CallerGone, AHalfTypedLineIsNotAnswerWhenTheModemSaysNoCarrier) {
  struct Case {
    const char* name;
    std::string first;   // typed at 1000 ms
    std::string second;  // at 1000 ms + gap
    int64_t gap;
    bool answered;
  };
  const Case cases[] = {
      {"the modem's line at once", "Ada Lov\r\nNO CARRIER\r\n", "", 0, false},
      {"its CR alone first", "Ada Lov\r", "\nNO CARRIER\r\n", 100, false},
      {"a modem that ends lines in CR", "Ada Lov\rNO CARRIER\r", "", 0, false},
      {"split in the word", "Ada Lov\r\nNO CAR", "RIER\r\n", 150, false},
      {"his Enter, the line much later", "Ada Lov\r\n", "NO CARRIER\r\n", 5000, true},
      {"his Enter, then typing that begins alike", "Ada Lov\r", "No carrier here\r", 10, true},
      {"his Enter, then other text", "Ada Lov\r\nNO CARRIEX", "", 0, true},
  };
  for (const Case& c : cases) {
    SessionHarness h;
    h.type(c.first, 1000);
    if (!c.second.empty()) h.type(c.second, 1000 + c.gap);
    char buffer[61];
    const int result = input_line(60, buffer, echo_plain, 60000);
    if (c.answered) {
      EXPECT_EQ(result, 0) << c.name;
      EXPECT_STREQ(buffer, "Ada Lov") << c.name;
      EXPECT_FALSE(caller_is_gone()) << c.name;
    } else {
      EXPECT_EQ(result, -1) << c.name;
      EXPECT_TRUE(caller_is_gone()) << c.name;
    }
  }
}

TEST(CallerGone, AnEchoDoesNotKeepAPromptAlive) {
  // A short echo (no line end in it) is not the caller: the time-out counts from before it.
  SessionHarness h;
  h.line()->on_transmit = [&h](platform::ScriptLine& line, const std::string& block) {
    h.clock.after(50000, [&line, block] { line.inject(block); });
  };
  const int64_t start = h.clock.monotonic_ms();
  print_text("\t\tPress <ENTER> to Continue...");
  char buffer[2];
  EXPECT_EQ(input_line(1, buffer, echo_off, 60000), -1);
  EXPECT_FALSE(caller_is_gone());
  EXPECT_LE(h.clock.monotonic_ms() - start, 61100);
}

TEST(CallerGone, TheCallersOwnTypingIsNeverTakenForTheModem) {
  struct Case {
    const char* name;
    std::string before;  // the host's output before the prompt
    std::string typed;
    std::string line;
  };
  const Case cases[] = {
      {"NO CARRIER inside a line", "", "say NO CARRIER\r", "say NO CARRIER"},
      {"NO CARRIER then more", "", "NO CARRIERS\r", "NO CARRIERS"},
      {"one key held down", "", std::string(50, 'a') + "\r", std::string(50, 'a')},
      {"a name from a listing", "README.TXT      1234  01-02-26\r\nNOTES.TXT        99  01-02-26\r\n",
       "README.TXT      1234  01-02-26\r", "README.TXT      1234  01-02-26"},
      {"the prompt typed back", "", "    Name : \r", "    Name : "},
  };
  for (const Case& c : cases) {
    SessionHarness h;
    print_text(c.before.c_str());
    print_text("    Name : ");
    h.type(c.typed, 1000);
    char buffer[61];
    EXPECT_EQ(input_line(60, buffer, echo_plain, 60000), 0) << c.name;
    EXPECT_EQ(std::string(buffer), c.line) << c.name;
    EXPECT_FALSE(caller_is_gone()) << c.name;
  }
}

TEST(CallerGone, CarrierIsSampledWhileBytesKeepComing) {
  // With CARRIER: Y a stream of bytes (line noise, a modem's garbage) does not hide the drop.
  for (const Prompt& p : prompts) {
    SessionHarness h;
    settings.use_carrier_detect = 1;
    for (int i = 1; i <= 400; ++i) h.type("x", i * 20);
    h.drop_carrier(3000);
    const int64_t start = h.clock.monotonic_ms();
    EXPECT_EQ(p.run(), -1) << p.name;
    EXPECT_LT(h.clock.monotonic_ms() - start, 3100) << p.name;
    EXPECT_TRUE(caller_is_gone()) << p.name;
  }
}

TEST(CallerGone, ThePageEndsWhenTheCallerIsGone) {
  SessionHarness h;
  settings.chat_enabled = 1;
  note_caller_gone();
  const int64_t start = h.clock.monotonic_ms();
  page_operator();
  EXPECT_LT(h.clock.monotonic_ms() - start, 100);
}

TEST(CallerGone, APurgeStillHearsNoCarrier) {
  SessionHarness h;
  h.type("junk\r\nNO CARRIER\r\n", 10);
  purge_caller_input();
  EXPECT_TRUE(caller_is_gone());
}

TEST(CallerGone, ALocalSessionIsNeverGone) {
  SessionHarness h(true);
  h.type("\r\nNO CARRIER\r\n", 10);
  h.key('k', 100);
  h.key(13, 110);
  char buffer[61];
  EXPECT_EQ(input_line(60, buffer, echo_plain, 60000), 0);
  EXPECT_FALSE(caller_is_gone());
}

TEST(CallerGone, ANewCallForgetsTheLastOne) {
  SessionHarness h;
  note_caller_gone();
  begin_caller_line();
  h.type("ok\r", 10);
  char buffer[10];
  EXPECT_EQ(input_line(9, buffer, echo_plain, 60000), 0);
  EXPECT_STREQ(buffer, "ok");
}

TEST(Enter, TheSecondHalfOfCrLfIsSwallowedAtTheNextPrompt) {
  SessionHarness h;
  h.type("D\r", 10);
  h.type("\nname\n", 500);  // the LF of the caller's CR LF comes in a later read
  char buffer[20];
  EXPECT_EQ(input_line(19, buffer, echo_plain, 60000), 0);
  EXPECT_STREQ(buffer, "D");
  EXPECT_EQ(input_line(19, buffer, echo_plain, 60000), 0);
  EXPECT_STREQ(buffer, "name");
}

TEST(Enter, ALfAfterSomethingElseTookTheLineIsEnter) {
  // Between the CR and the LF a transfer or a purge read the line: the LF is the caller's Enter.
  SessionHarness h;
  h.type("D\r", 10);
  char buffer[20];
  EXPECT_EQ(input_line(19, buffer, echo_plain, 60000), 0);
  h.type("x", 10);
  EXPECT_EQ(receive_char_timed(1000), 'x');
  h.type("\n", 10);
  EXPECT_EQ(input_line(19, buffer, echo_plain, 60000), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(caller_is_gone());
}

}  // namespace

namespace {

TEST(CallerGone, BytesNoPromptReadsAreListenedToForNoCarrier) {
  // A shell's input or a receiving program's answers: only a whole "NO CARRIER" line counts.
  SessionHarness h;
  for (char c : std::string("ls NO CARRIER\r\x06\x15" "C")) EXPECT_FALSE(caller_line_hears(static_cast<uint8_t>(c)));
  bool gone = false;
  for (char c : std::string("\r\nNO CARRIER\r\n")) gone = caller_line_hears(static_cast<uint8_t>(c));
  EXPECT_TRUE(gone);
  EXPECT_TRUE(caller_is_gone());
}

}  // namespace
