/*
 * Runs remote_shell with its two hooks replaced by recorders, so a test sees which shell would
 * have started and with what arguments, without starting one. The batch runs and the local shell
 * count are globals because the hooks are plain functions, and SetUp clears them for each test.
 * The last test puts the real hooks back and plays the caller on a fake line, checking the whole
 * conversation with a running batch file.
 */
#include "commands/remote_shell.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "platform/line/relay.h"

namespace {

using command_test::CommandFixture;

std::vector<std::vector<std::string>> batch_runs;
int local_shells = 0;

void record_batch(const std::vector<std::string>& args) { batch_runs.push_back(args); }
void record_local_shell() { ++local_shells; }

class RemoteShell : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    saved_ = remote_shell_hooks;
    // The hooks are global, so TearDown puts the saved ones back for the tests that follow.
    remote_shell_hooks = RemoteShellHooks{record_batch, record_local_shell};
    batch_runs.clear();
    local_shells = 0;
    make_dir("c/FILES");
    make_file("c/QXREMOTE.BAT", "exec /bin/sh -i\n");
    // The caller's level is also 5, just enough for the shell; a test that wants a refusal lowers
    // it to 4.
    settings.shell_level = 5;
    settings.com_port = 2;
    session.baud_rate = 9600;
  }
  void TearDown() override {
    remote_shell_hooks = saved_;
    CommandFixture::TearDown();
  }
  RemoteShellHooks saved_{};
};

TEST_F(RemoteShell, RunsTheBatchFileWithThePortAndTheSpeedAndWritesNothing) {
  remote_shell();
  ASSERT_EQ(batch_runs.size(), 1u);
  EXPECT_EQ(batch_runs[0], (std::vector<std::string>{"2", "9600"}));
  EXPECT_EQ(rec.out, "");
}

TEST_F(RemoteShell, RefusalsAndWhatIsMissing) {
  struct Case {
    int level;
    int32_t speed;
    const char* dir;
    std::string text;
  } cases[] = {
      {4, 9600, "C:\\", "\r\n\r\n\tInsufficient security to execute a DOS Shell.\r\n\r\n[Enter]"},
      {5, 0, "C:\\", "\r\n\a\tBaud rate error! Currently set to zero!.\r\n\r\n[Enter]"},
      {5, 9600, "C:\\FILES", "\r\n\r\n\tCould not find QXREMOTE.BAT\r\n\r\n[Enter]"},
  };
  for (const Case& c : cases) {
    rec.out.clear();
    set_level(c.level);
    session.baud_rate = c.speed;
    stand_in(c.dir);
    remote_shell();
    EXPECT_EQ(rec.out, c.text) << c.dir;
  }
  EXPECT_TRUE(batch_runs.empty());
}

TEST_F(RemoteShell, ADirectoryNamedLikeTheBatchFileIsNotRun) {
  make_dir("c/FILES/QXREMOTE.BAT");
  stand_in("C:\\FILES");
  // Expert mode drops the closing pause, so the expected text has no "[Enter]".
  session.expert_mode = 1;
  remote_shell();
  EXPECT_EQ(rec.out, "\r\n\r\n\tCould not find QXREMOTE.BAT\r\n\r\n");
  EXPECT_TRUE(batch_runs.empty());
}

TEST_F(RemoteShell, LocalSessionOpensTheLocalShell) {
  session.local_logon = 1;
  remote_shell();
  EXPECT_EQ(local_shells, 1);
  EXPECT_TRUE(batch_runs.empty());
  EXPECT_EQ(rec.out, "");
}

// The caller's side of the line: sends its text once the batch file has written what it waits for.
class CallerLine : public platform::RelayLine {
 public:
  std::string wait_for, then_send, received;
  std::size_t receive(uint8_t* out, std::size_t max) override {
    // Holding the answer back until the prompt text has arrived fixes the order of the transcript:
    // the echo of "hello" can't come before the batch file's own output.
    if (then_send.empty() || received.find(wait_for) == std::string::npos) return 0;
    const std::size_t n = std::min(max, then_send.size());
    std::copy_n(then_send.begin(), n, out);
    then_send.erase(0, n);
    return n;
  }
  std::size_t transmit(const uint8_t* data, std::size_t n) override {
    received.append(reinterpret_cast<const char*>(data), n);
    return n;
  }
  bool connected() override { return true; }
};

TEST_F(RemoteShell, TheBatchFileTalksWithTheCallerOnATerminal) {
  remote_shell_hooks = saved_;  // the real relay through the DOS command processor
  make_file("c/FILES/QXREMOTE.BAT",
            "echo \"port $1 speed $2\"\n"
            "[ -t 0 ] && echo terminal\n"
            "read answer\n"
            "echo \"you said $answer\"\n");
  stand_in("C:\\FILES");
  CallerLine line;
  line.wait_for = "terminal";
  line.then_send = "hello\r";
  platform::set_line_relay(&line);
  remote_shell();
  // The line is a local object, so the relay must let go of it before the test returns.
  platform::set_line_relay(nullptr);
  // "hello" appears by itself because the terminal echoes it. The terminal also turns the caller's
  // "\r" into the line end that read waits for, and each "\n" written into "\r\n".
  EXPECT_EQ(line.received, "port 2 speed 9600\r\nterminal\r\nhello\r\nyou said hello\r\n");
  EXPECT_EQ(rec.out, "");
}

}  // namespace
