// The engine against lrzsz's sx and rx, a real XMODEM peer, over a socket pair. These run in real
// time (the engine's one-second purges and EOT check), so they are few and small. Skipped when
// lrzsz is not installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "transfer/xmodem.h"

namespace {

namespace fs = std::filesystem;

// The line to the child: bytes are queued and written when the engine waits.
struct ChildLine {
  int fd = -1;
  pid_t pid = -1;
  std::vector<uint8_t> out;
  uint8_t in[4096];
  ssize_t in_len = 0;
  ssize_t in_pos = 0;
  std::vector<std::string> argv;  // started at the engine's first long wait when not yet running
  fs::path dir;
};

// The engine's callbacks take no context, so they reach the current ChildLine here. It lives
// inside the test's loop, and the pointer must be set anew for each case before the engine runs.
ChildLine* line = nullptr;

bool find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The child's standard input and output both become one end of the socket pair, so the program
// talks to the engine as over a serial line. An ASSERT here leaves only this function, with pid
// still negative.
void start_child(ChildLine& l) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(sv[0]);
    // The file names in argv are relative, so the child must work in the test's directory. _exit
    // ends the forked copy without running the test program's exit handlers.
    if (::chdir(l.dir.c_str()) != 0) _exit(126);
    ::dup2(sv[1], 0);
    ::dup2(sv[1], 1);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) ::dup2(null_fd, 2);
    std::vector<char*> args;
    for (std::string& a : l.argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  ::close(sv[1]);
  l.fd = sv[0];
  l.pid = pid;
}

void flush_out() {
  std::size_t done = 0;
  while (done < line->out.size()) {
    // send may take only part of the queue, hence the loop. MSG_NOSIGNAL turns a write to an ended
    // child into an error instead of a SIGPIPE that would kill the test program.
    ssize_t n = ::send(line->fd, line->out.data() + done, line->out.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  line->out.clear();
}

int child_transmit(uint8_t c) {
  line->out.push_back(c);
  return 0;
}

int child_receive(int32_t timeout_ms, int* error) {
  if (error != nullptr) *error = 0;
  // A wait of up to a second counts as a purge and starts nothing, so the child's first start
  // character cannot be thrown away by it.
  if (line->pid < 0 && timeout_ms > 1000) start_child(*line);
  if (line->pid < 0) {
    // Nobody on the line yet: the purge before the start sees silence.
    return -1;
  }
  flush_out();
  if (line->in_pos < line->in_len) return line->in[line->in_pos++];
  pollfd p{line->fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return -1;
  line->in_len = ::read(line->fd, line->in, sizeof line->in);
  line->in_pos = 0;
  if (line->in_len <= 0) {
    line->in_len = 0;
    return -1;
  }
  return line->in[line->in_pos++];
}

void child_drain() { flush_out(); }

// Closing the socket first lets a child still reading see the end of its input. It then gets about
// 50 * 100 ms, 5 seconds, to exit before it is killed; -1 stands for a child that never started,
// was killed here or ended by a signal.
int finish_child(ChildLine& l) {
  if (l.fd >= 0) ::close(l.fd);
  if (l.pid < 0) return -1;
  int status = 0;
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(l.pid, &status, WNOHANG) == l.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(100000);
  }
  ::kill(l.pid, SIGKILL);
  ::waitpid(l.pid, &status, 0);
  return -1;
}

std::vector<uint8_t> random_bytes(std::size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class XmodemLrzsz : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!find_program("sx") || !find_program("rx")) GTEST_SKIP() << "lrzsz is not installed";
    char name[] = "/tmp/xmodem_lrzsz_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
    line = nullptr;
  }
  fs::path dir_;
};

TEST_F(XmodemLrzsz, ReceivesFromSx) {
  struct Case {
    std::vector<std::string> options;
    std::size_t size;
    std::size_t block;
  };
  for (const Case& c : {Case{{}, 3000, 128}, Case{{"-k"}, 5000, 1024}}) {
    SCOPED_TRACE(c.block);
    std::vector<uint8_t> data = random_bytes(c.size, static_cast<uint32_t>(c.size));
    // The temporary stream closes at the end of the statement, so the file is complete before sx
    // starts.
    std::ofstream(dir_ / "OUT.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    ChildLine l;
    l.dir = dir_;
    l.argv = {"sx", "-q"};
    l.argv.insert(l.argv.end(), c.options.begin(), c.options.end());
    l.argv.push_back("OUT.BIN");
    line = &l;
    start_child(l);
    std::FILE* f = std::fopen((dir_ / "IN.BIN").c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(xmodem_receive(f, child_transmit, child_receive, nullptr, nullptr), xfer_ok);
    // Bytes queued after the engine's last wait would still be in out, as xmodem_receive is given
    // no drain; they must reach sx before the socket closes.
    flush_out();
    std::fclose(f);
    EXPECT_EQ(finish_child(l), 0);
    std::vector<uint8_t> expected = data;
    // Rounds up and adds no extra block: 3000 bytes become 24 * 128 = 3072, and 5000 become 5 *
    // 1024 = 5120.
    expected.resize((data.size() + c.block - 1) / c.block * c.block, 0x1A);
    EXPECT_EQ(read_file(dir_ / "IN.BIN"), expected);
  }
}

TEST_F(XmodemLrzsz, SendsToRx) {
  struct Case {
    std::vector<std::string> options;
    int16_t block_size;
  };
  for (const Case& c : {Case{{"-c"}, 128}, Case{{"-c"}, 1024}, Case{{}, 128}}) {
    SCOPED_TRACE(c.block_size);
    std::vector<uint8_t> data = random_bytes(4000, 9);
    // The cases share one directory, so a file left from the case before must not pass for this
    // one's result.
    fs::remove(dir_ / "GOT.BIN");
    ChildLine l;
    l.dir = dir_;
    l.argv = {"rx", "-q", "-b"};
    l.argv.insert(l.argv.end(), c.options.begin(), c.options.end());
    l.argv.push_back("GOT.BIN");
    line = &l;
    std::FILE* f = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), f);
    std::rewind(f);
    EXPECT_EQ(xmodem_send(c.block_size, f, child_transmit, child_receive, nullptr, nullptr, child_drain),
              xfer_ok);
    std::fclose(f);
    EXPECT_EQ(finish_child(l), 0);
    std::size_t block = static_cast<std::size_t>(c.block_size);
    std::vector<uint8_t> expected = data;
    // 4000 / 128 + 1 is 32 and 4000 / 1024 + 1 is 4, so both block sizes give 4096 bytes.
    expected.resize((data.size() / block + 1) * block, 0x1A);
    EXPECT_EQ(read_file(dir_ / "GOT.BIN"), expected);
  }
}

}  // namespace
