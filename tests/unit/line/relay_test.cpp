#include "platform/line/relay.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A caller's line: it answers with each scripted text once the program's output holds the text it
// waits for, takes at most `room` bytes per transmit, and hangs up when told.
class ScriptedLine : public platform::RelayLine {
 public:
  std::vector<std::pair<std::string, std::string>> script;  // (wait for, then send)
  std::string sent;       // what the program wrote to the caller
  std::size_t room = 1 << 20;
  std::string hang_up_after;  // the caller goes once this appears
  bool gone = false;

  std::size_t receive(uint8_t* out, std::size_t max) override {
    if (step_ >= script.size() || sent.find(script[step_].first) == std::string::npos) return 0;
    std::string& text = script[step_].second;
    const std::size_t n = std::min(max, text.size() - offset_);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(offset_), n, out);
    offset_ += n;
    if (offset_ == text.size()) {
      ++step_;
      offset_ = 0;
    }
    return n;
  }
  std::size_t transmit(const uint8_t* data, std::size_t n) override {
    const std::size_t taken = std::min(n, room);
    sent.append(reinterpret_cast<const char*>(data), taken);
    return taken;
  }
  bool connected() override {
    if (!hang_up_after.empty() && sent.find(hang_up_after) != std::string::npos) gone = true;
    return !gone;
  }

 private:
  std::size_t step_ = 0;
  std::size_t offset_ = 0;
};

class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelicove_relay_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string script(const std::string& text) {
    const std::string path = dir_ + "/QXREMOTE.BAT";
    std::ofstream(path) << text;
    return path;
  }
  platform::RelayResult run(const std::string& text, std::vector<std::string> args, platform::ChildEnd end) {
    std::vector<std::string> argv{"/bin/sh", script(text)};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::run_relayed(argv, dir_, end, line);
  }
  ScriptedLine line;
  std::string dir_;
};

TEST_F(Relay, ScriptGetsItsArgumentsAndATerminalInItsDirectory) {
  const auto r = run(
      "printf 'args=%s,%s\\n' \"$1\" \"$2\"\n"
      "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo terminal\n"
      "pwd\n",
      {"2", "9600"}, platform::ChildEnd::pty);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(line.sent, "args=2,9600\r\nterminal\r\n" + std::filesystem::canonical(dir_).string() + "\r\n");
}

TEST_F(Relay, ArgumentsAreNeverParsedByAShell) {
  run("printf '[%s]' \"$1\"\n", {"a;touch PWNED $(touch PWNED2)"}, platform::ChildEnd::pty);
  EXPECT_EQ(line.sent, "[a;touch PWNED $(touch PWNED2)]");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/PWNED"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/PWNED2"));
}

TEST_F(Relay, AnInteractiveShellAnswersTheCaller) {
  // The caller types CR at the end of a line, as terminals do.
  line.script = {{"$ ", "echo hello $((6*7))\r"}, {"hello 42", "exit 3\r"}};
  const auto r = run("PS1='$ ' exec /bin/sh -i\n", {}, platform::ChildEnd::pty);
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_NE(line.sent.find("echo hello $((6*7))\r\n"), std::string::npos) << line.sent;  // echoed by the terminal
  EXPECT_NE(line.sent.find("hello 42\r\n"), std::string::npos) << line.sent;
  EXPECT_FALSE(r.caller_gone);
}

TEST_F(Relay, SocketPairCarriesEveryByteUnchanged) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += all;  // CR, LF, ^C, ^Z, 0xFF and the rest, twice
  line.script = {{"", all}};
  line.room = 7;  // a line that takes only a few bytes at a time
  const auto r = run("head -c 512\necho oops >&2\n", {}, platform::ChildEnd::socket_pair);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(line.sent, all);  // standard error does not reach the line
}

TEST_F(Relay, LastBytesReachTheLineBeforeTheRelayEnds) {
  std::string big(100000, 'z');
  const auto r = run("head -c 100000 /dev/zero | tr '\\0' z\nprintf END\n", {}, platform::ChildEnd::socket_pair);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(line.sent, big + "END");
}

TEST_F(Relay, ACallerWhoHangsUpEndsTheProgram) {
  line.hang_up_after = "ready";
  const auto start = std::chrono::steady_clock::now();
  const auto r = run("echo ready\nexec sleep 30\n", {}, platform::ChildEnd::pty);
  EXPECT_TRUE(r.caller_gone);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Relay, ProgramsThatIgnoreTheHangUpOrSayNothingAreEndedAll) {
  // The hang-up reaches the whole process group, a program that ignores SIGHUP and SIGTERM is
  // killed after the grace, and one that moves nothing for the idle limit is ended too.
  struct Case {
    const char* name;
    const char* script;
    platform::ChildEnd end;
    bool hang_up;
  };
  const Case cases[] = {
      {"ignores the hang-up", "trap '' HUP TERM\necho ready\nwhile :; do sleep 1; done\n", platform::ChildEnd::socket_pair,
       true},
      {"a child waits on", "sleep 30 &\necho ready\nwait\n", platform::ChildEnd::socket_pair, true},
      {"silent, on a socket", "echo ready\nexec sleep 30\n", platform::ChildEnd::socket_pair, false},
      {"silent, ignoring signals", "trap '' HUP TERM\necho ready\nwhile :; do sleep 1; done\n", platform::ChildEnd::pty,
       false},
  };
  for (const Case& c : cases) {
    ScriptedLine caller;
    if (c.hang_up) caller.hang_up_after = "ready";
    const std::string path = script(c.script);
    const auto start = std::chrono::steady_clock::now();
    const auto r = platform::run_relayed({"/bin/sh", path}, dir_, c.end, caller, 500);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.caller_gone, c.hang_up) << c.name;
    EXPECT_EQ(r.idle, !c.hang_up) << c.name;
    EXPECT_LT(took, std::chrono::milliseconds(500 + platform::relay_hangup_grace_ms + 3000)) << c.name;
    // Nothing of the program's process group is left.
    // (The pattern's first character in brackets: pgrep's own shell does not match it.)
    EXPECT_EQ(system(("! pgrep -f '[" + path.substr(0, 1) + "]" + path.substr(1) + "' >/dev/null").c_str()), 0)
        << c.name;
  }
}

TEST_F(Relay, ADescendantThatKeepsTheTerminalDoesNotHoldTheRelay) {
  const auto start = std::chrono::steady_clock::now();
  const auto r = run("sleep 30 &\necho done\n", {}, platform::ChildEnd::pty);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(line.sent, "done\r\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Relay, HostDescriptorsAreNotInherited) {
  const int fd = fcntl(2, F_DUPFD, 50);  // not close-on-exec; above what ls opens itself
  ASSERT_GE(fd, 50);
  const auto r = run("ls /proc/self/fd | sort -n | tr '\\n' ' '\n", {}, platform::ChildEnd::socket_pair);
  close(fd);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(line.sent.find(std::to_string(fd) + " "), std::string::npos) << line.sent;
}

TEST_F(Relay, AProgramThatCannotRunEndsAtOnce) {
  const auto r = platform::run_relayed({"/nonexistent/program"}, dir_, platform::ChildEnd::pty, line);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 127);
}

}  // namespace
