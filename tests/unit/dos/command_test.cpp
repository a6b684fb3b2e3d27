/*
 * Runs small shell scripts under DOS paths on a scratch drive and checks arguments, working
 * directory, descriptors, exit status and refusals. The tests fill a BatchRun, pass it to
 * dos_run_batch, dos_start_batch or dos_command, and read what the script wrote to a log file.
 * dos_command adds the splitting of a command line and the lookup of the program on top of running
 * a batch file.
 */
#include "platform/dos/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_fixture.h"

using namespace platform;

namespace dos_test {
namespace {

// Puts the scripts on the drive and prepares run_ with empty input and one log for both output
// streams; a test changes only the parts of run_ it is about.
class DosCommand : public DosDrive {
 protected:
  void SetUp() override {
    DosDrive::SetUp();
    mkdir_host("HOST");
    mkdir_host("FILES");
    // The brackets make word boundaries visible, so an empty argument shows as [] and a split one
    // as two lines.
    write_host(host("HOST/ARGS.BAT"), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    write_host(host("HOST/pwd.bat"), "pwd\n");
    write_host(host("HOST/EXIT3.BAT"), "echo out; echo err >&2; exit 3\n");
    write_host(host("HOST/CAT.BAT"), "cat\n");
    write_host(host("HOST/KILLED.BAT"), "kill -9 $$\n");
    write_host(host("HOST/NOTBAT.SH"), "echo no\n");
    write_host(host("FILES/file.zip"), "zip");
    out_path_ = host("out.log");
    out_ = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out_, 0);
    in_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    run_.in_fd = in_;
    run_.out_fd = out_;
    // Sharing one descriptor means sharing one file offset, so normal and error output land in the
    // log in the order written.
    run_.err_fd = out_;
  }
  void TearDown() override {
    close(out_);
    close(in_);
    DosDrive::TearDown();
  }
  std::string output() const { return read_host(out_path_); }

  std::string out_path_;
  int out_ = -1;
  int in_ = -1;
  BatchRun run_;
};

TEST_F(DosCommand, ArgumentsArriveAsSeparateWordsUntouched) {
  std::vector<std::string> args = {"a;rm *", "$(touch PWNED)", "`id`", "two words", "",
                                   "'q\"", "|x", "&", "*"};
  EXPECT_EQ(dos_run_batch("C:\\HOST\\ARGS.BAT", args, run_), 0);
  EXPECT_EQ(output(), "[a;rm *]\n[$(touch PWNED)]\n[`id`]\n[two words]\n[]\n['q\"]\n[|x]\n[&]\n[*]\n");
  // The file would exist only if a shell had expanded the argument; both the drive's root and the
  // script's directory are checked.
  EXPECT_NE(access(host("PWNED").c_str(), F_OK), 0);
  EXPECT_NE(access(host("HOST/PWNED").c_str(), F_OK), 0);
}

TEST_F(DosCommand, RunsInTheWorkingDirectoryWithItsDescriptors) {
  run_.work_dir = "C:\\FILES";
  EXPECT_EQ(dos_run_batch("c:\\host\\PWD.BAT", {}, run_), 0);
  EXPECT_EQ(output(), host("FILES") + "\n");

  ASSERT_EQ(ftruncate(out_, 0), 0);
  // Truncating does not move the offset. Without this seek the next script would write after a gap
  // of zero bytes.
  ASSERT_EQ(lseek(out_, 0, SEEK_SET), 0);
  write_host(host("in.txt"), "typed input\n");
  int in = open(host("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
  run_.in_fd = in;
  EXPECT_EQ(dos_run_batch("C:\\HOST\\CAT.BAT", {}, run_), 0);
  close(in);
  EXPECT_EQ(output(), "typed input\n");
}

TEST_F(DosCommand, ExitStatusAndSignals) {
  EXPECT_EQ(dos_run_batch("C:\\HOST\\EXIT3.BAT", {}, run_), 3);
  EXPECT_EQ(output(), "out\nerr\n");
  // A script ended by a signal reports 128 plus the signal number, here 137.
  EXPECT_EQ(dos_run_batch("C:\\HOST\\KILLED.BAT", {}, run_), 128 + 9);

  pid_t pid = dos_start_batch("C:\\HOST\\CAT.BAT", {}, run_);
  ASSERT_GT(pid, 0);
  // Starts at -2, a value not expected as a result, to show that the call stored -1.
  int status = -2;
  EXPECT_EQ(dos_wait_batch(pid), 0);  // stdin is /dev/null: cat ends at once
  EXPECT_TRUE(dos_batch_finished(pid, &status));
  EXPECT_EQ(status, -1);  // already collected
}

TEST_F(DosCommand, ATerminalBecomesTheControllingOne) {
  // Opening /dev/tty succeeds only in a process that has a controlling terminal, so the word is
  // printed only in that case.
  write_host(host("HOST/TTY.BAT"), ": </dev/tty && echo controlling\n");
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  run_.in_fd = run_.out_fd = run_.err_fd = slave;
  run_.controlling_tty = true;
  EXPECT_EQ(dos_run_batch("C:\\HOST\\TTY.BAT", {}, run_), 0);
  // The parent's copy must be closed, or the read loop below would wait for more output after the
  // script has ended.
  close(slave);
  std::string seen;
  char buf[256];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(n));
  close(master);
  EXPECT_NE(seen.find("controlling"), std::string::npos) << seen;
}

TEST_F(DosCommand, OnlyExistingBatchFilesOnTheDriveRun) {
  write_host(outside() + "/EVIL.BAT", "touch " + host("EVIL_RAN") + "\n");
  // The link has a valid batch name on the drive but its target lies outside, so it must count as
  // not found.
  ASSERT_EQ(symlink((outside() + "/EVIL.BAT").c_str(), host("HOST/EVIL.BAT").c_str()), 0);
  struct Row {
    const char* path;
    int error;
  } rows[] = {
      {"C:\\HOST\\NONE.BAT", ENOENT}, {"C:\\HOST\\NOTBAT.SH", ENOEXEC}, {"C:\\HOST", ENOENT},
      {"C:\\HOST\\EVIL.BAT", ENOENT}, {"E:\\X.BAT", ENOENT},
  };
  for (const Row& r : rows) {
    errno = 0;
    EXPECT_EQ(dos_run_batch(r.path, {}, run_), -1) << r.path;
    EXPECT_EQ(errno, r.error) << r.path;
  }
  // A missing working directory fails the call before the script prints anything.
  run_.work_dir = "C:\\NOWHERE";
  EXPECT_EQ(dos_run_batch("C:\\HOST\\ARGS.BAT", {}, run_), -1);
  EXPECT_NE(access(host("EVIL_RAN").c_str(), F_OK), 0);
  EXPECT_EQ(output(), "");
}

TEST_F(DosCommand, CommandLines) {
  run_.work_dir = "C:\\FILES";
  EXPECT_EQ(dos_command("CTTY CON", run_), 0);
  EXPECT_EQ(dos_command("ctty con\r\n", run_), 0);
  EXPECT_EQ(dos_command("", run_), 0);
  EXPECT_EQ(dos_command("C:\\HOST\\ARGS.BAT 2 9600 FILE.ZIP NEW.ZIP\r", run_), 0);
  // An existing file goes by its host name; a new one as typed.
  EXPECT_EQ(output(), "[2]\n[9600]\n[file.zip]\n[NEW.ZIP]\n");

  ASSERT_EQ(ftruncate(out_, 0), 0);
  ASSERT_EQ(lseek(out_, 0, SEEK_SET), 0);
  ASSERT_EQ(dos_chdir("C:\\HOST"), 0);
  // work_dir is still C:\FILES, so the program is found through the current directory just set,
  // with .BAT added. Tabs and repeated blanks separate words, while ; and $( ) stay plain text.
  EXPECT_EQ(dos_command("args\ta;b  $(x)", run_), 0);
  EXPECT_EQ(output(), "[a;b]\n[$(x)]\n");
  errno = 0;
  EXPECT_EQ(dos_command("NOTBAT.SH x", run_), -1);
  EXPECT_EQ(errno, ENOEXEC);
  EXPECT_EQ(dos_command("DIR", run_), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(dos_command(nullptr, run_), -1);
}

}  // namespace
}  // namespace dos_test
