/*
 * Runs whole calls through the activity log on a temporary drive, with a clock that moves only
 * when a test moves it, and checks the files that result. A logon and the lines after it collect
 * in PELICOVE.TMP, and a logoff, the next logon or a direct merge puts that block in front of
 * PELICOVE.LOG, so the newest call stands first. After a killed process or a failed merge the
 * block must still be there, which is why several tests look at both files. The session and the
 * installed clock are global, so the fixture sets them up and puts them back around each test.
 */
#include "log/activity_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "platform/clock/clock.h"
#include "platform/video/conio.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

class ActivityLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // This overwrites log_file without closing it, so a file still open from an earlier test must
    // already have been closed by TearDown.
    session = SessionState{};
    copy_text(session.boot_dir, "C:\\");
    copy_text(session.current_dir, "C:\\");
    clock_.set_local_time(2026, 3, 5, 7, 3, 9);  // a Thursday
    platform::set_clock(&clock_);
  }
  void TearDown() override {
    if (session.log_file != nullptr) std::fclose(session.log_file);
    session.log_file = nullptr;
    // clock_ is destroyed with the fixture, so the global clock must let go of it first.
    platform::set_clock(nullptr);
  }
  // Plays one call in the order the log needs: logon, one event, logoff. With local set, the logon
  // line reads "on locally" and the speed does not appear in it.
  void call(const char* first, const char* last, int reason, bool local = false, long speed = 2400) {
    char f[16];
    char l[31];
    copy_text(f, first);
    copy_text(l, last);
    session.local_logon = local ? 1 : 0;
    session.baud_rate = static_cast<int32_t>(speed);
    log_logon(f, l);
    write_log_line("\tDownloaded X.ZIP\n");
    log_logoff(reason);
  }
  TempDrive drive_;
  platform::FakeClock clock_;
};

// The stamp brings its own newline, so it takes 26 bytes: 24 of text, the newline and the
// terminating zero.
TEST_F(ActivityLog, TimeStampFormat) {
  char stamp[40];
  format_time_stamp(stamp, sizeof stamp);
  EXPECT_STREQ(stamp, "Thu Mar 05 07:03:09 2026\n");
}

// The names reach the log in upper case, and the "\n" that ends a written line becomes "\r\n" in
// the file.
TEST_F(ActivityLog, FirstCallBecomesTheLog) {
  call("ann", "Lee", logoff_normal, false, 2400);
  EXPECT_FALSE(drive_.exists("PELICOVE.TMP"));
  EXPECT_EQ(drive_.read("PELICOVE.LOG"),
            "\r\nANN LEE on at 2400 on Thu Mar 05 07:03:09 2026\r\n"
            "\tDownloaded X.ZIP\r\n"
            "\tOff normally on Thu Mar 05 07:03:09 2026\r\n");
}

TEST_F(ActivityLog, NewestCallFirstAndLocalLogon) {
  call("ann", "lee", logoff_asleep);
  // 60000 ms moves the clock from 07:03:09 to 07:04:09, so the stamps tell the two calls apart.
  clock_.advance(60000);
  call("Sam", "Sysop", logoff_quit, true);
  const std::string log = drive_.read("PELICOVE.LOG");
  // rfind with position 0 can match only at the start, so this checks that the newer call opens
  // the file.
  EXPECT_EQ(log.rfind("\r\nSAM SYSOP on locally on Thu Mar 05 07:04:09 2026\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("\tPelicove execution stopped via QUIT on"), std::string::npos);
  EXPECT_NE(log.find("\r\nANN LEE on at 2400 on Thu Mar 05 07:03:09 2026\r\n"), std::string::npos);
  EXPECT_LT(log.find("SAM"), log.find("ANN"));
}

TEST_F(ActivityLog, LogoffLinesByReason) {
  // 3 and 5 are reasons without a text of their own and share the "Unknown logoff" line.
  const std::pair<int, const char*> cases[] = {
      {logoff_normal, "\tOff normally on "},          {logoff_abnormal, "\tOff abnormally on "},
      {logoff_asleep, "\tFell asleep on "},           {logoff_warm_boot, "\tWarm Boot executed on "},
      {logoff_quit, "\tPelicove execution stopped via QUIT on "}, {3, "\tUnknown logoff on "},
      {5, "\tUnknown logoff on "}};
  for (const auto& [reason, text] : cases) {
    // Each reason starts without a log. Otherwise the line left by reason 3 would satisfy the
    // search for reason 5 as well.
    std::remove(drive_.host("PELICOVE.LOG").c_str());
    call("A", "B", reason);
    EXPECT_NE(drive_.read("PELICOVE.LOG").find(text), std::string::npos) << reason;
  }
  std::remove(drive_.host("PELICOVE.LOG").c_str());
  // This reason adds no closing line, yet the block is still merged into the log.
  call("A", "B", logoff_no_line);
  EXPECT_EQ(drive_.read("PELICOVE.LOG"),
            "\r\nA B on at 2400 on Thu Mar 05 07:03:09 2026\r\n\tDownloaded X.ZIP\r\n");
}

// The expected order is new call, left-over block, old log: the left-over is merged before the new
// call's own block goes in front of it.
TEST_F(ActivityLog, LeftOverBlockIsMergedAtTheNextLogonWithLongLinesIntact) {
  const std::string old_line(200, 'x');
  drive_.write("PELICOVE.LOG", "\r\n" + old_line + "\r\n");
  drive_.write("PELICOVE.TMP", "\r\nCRASHED CALLER on at 9600 on Wed Mar 04 23:00:00 2026\r\n");
  call("Ann", "Lee", logoff_normal);
  EXPECT_EQ(drive_.read("PELICOVE.LOG"),
            "\r\nANN LEE on at 2400 on Thu Mar 05 07:03:09 2026\r\n\tDownloaded X.ZIP\r\n"
            "\tOff normally on Thu Mar 05 07:03:09 2026\r\n"
            "\r\nCRASHED CALLER on at 9600 on Wed Mar 04 23:00:00 2026\r\n"
            "\r\n" + old_line + "\r\n");
}

TEST_F(ActivityLog, ProcessKilledBetweenLinesLosesNoCommittedLine) {
  drive_.write("PELICOVE.LOG", "\r\nOLD CALL on at 300 on Mon Jan 01 00:00:00 2026\r\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char f[] = "Ann";
    char l[] = "Lee";
    session.baud_rate = 2400;
    log_logon(f, l);
    write_log_line("\tDownloaded X.ZIP\n");
    // _exit also skips destructors, so the child's copy of the fixture cannot clean up the drive
    // that the parent still has to read.
    _exit(0);  // dies without logging off: nothing is flushed by an orderly exit
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(drive_.exists("PELICOVE.TMP"));
  EXPECT_EQ(merge_session_log(), 0);
  EXPECT_EQ(drive_.read("PELICOVE.LOG"),
            "\r\nANN LEE on at 2400 on Thu Mar 05 07:03:09 2026\r\n\tDownloaded X.ZIP\r\n"
            "\r\nOLD CALL on at 300 on Mon Jan 01 00:00:00 2026\r\n");
}

TEST_F(ActivityLog, MergeThatCannotCompleteMovesNothing) {
  // Something that is not a file stands where the log should be: the merge fails and the session
  // block stays where it is, whole, for the next merge.
  std::filesystem::create_directory(drive_.host("PELICOVE.LOG"));
  drive_.write("PELICOVE.TMP", "\r\nNEW\r\n");
  EXPECT_NE(merge_session_log(), 0);
  EXPECT_EQ(drive_.read("PELICOVE.TMP"), "\r\nNEW\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(drive_.host("PELICOVE.LOG")));
}

TEST_F(ActivityLog, MergeThatCannotBeWrittenWhollyIsTriedAgainLater) {
  const std::string old_log = "\r\nOLD CALL on at 300 on Mon Jan 01 00:00:00 2026\r\n" + std::string(300, 'x') + "\r\n";
  const std::string block = "\r\nNEW CALL on at 2400 on Thu Mar 05 07:03:09 2026\r\n\tOff normally\r\n";
  drive_.write("PELICOVE.LOG", old_log);
  drive_.write("PELICOVE.TMP", block);
  // The disk fills up before the merged log is whole: at its start, in the old log, at its last byte.
  for (const rlim_t room : {rlim_t{0}, rlim_t{block.size() + 100}, rlim_t{block.size() + old_log.size() - 1}}) {
    {
      // The limit lasts only for this inner scope, so the checks below run without it.
      FileSizeLimit limit(room);
      EXPECT_NE(merge_session_log(), 0) << room;
    }
    // Both files must be unchanged after each failure, and the next round relies on that, since it
    // starts from the same two files.
    EXPECT_EQ(drive_.read("PELICOVE.LOG"), old_log) << room;
    EXPECT_EQ(drive_.read("PELICOVE.TMP"), block) << room;
    EXPECT_FALSE(drive_.exists("PELICOVE.NEW")) << room;
  }
  // With room again the next merge puts the block in front, once.
  EXPECT_EQ(merge_session_log(), 0);
  EXPECT_EQ(drive_.read("PELICOVE.LOG"), block + old_log);
  EXPECT_FALSE(drive_.exists("PELICOVE.TMP"));
}

TEST_F(ActivityLog, LogLinesAreTheCallsEventsInThePlainOutput) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  platform::con_set_plain_output(out);
  const bool mirror = platform::con_set_plain_mirror(false);
  // The plain output shows the same events without the log's leading blank line, tabs and carriage
  // returns.
  call("ann", "Lee", logoff_abnormal);
  platform::con_set_plain_mirror(mirror);
  platform::con_set_plain_output(stdout);
  // The stream was written to, and C requires a repositioning call before it may be read.
  std::rewind(out);
  char text[512] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(text, n),
            "ANN LEE on at 2400 on Thu Mar 05 07:03:09 2026\nDownloaded X.ZIP\n"
            "Off abnormally on Thu Mar 05 07:03:09 2026\n");
}

// "C:\" already ends in a backslash and must not get a second one, while "C:\HOST" needs one
// added.
TEST_F(ActivityLog, BootDirPathJoinsWithOneBackslash) {
  char out[80];
  boot_dir_path("PUBLIC.QX", out, sizeof out);
  EXPECT_STREQ(out, "C:\\PUBLIC.QX");
  copy_text(session.boot_dir, "C:\\HOST");
  boot_dir_path("PUBLIC.QX", out, sizeof out);
  EXPECT_STREQ(out, "C:\\HOST\\PUBLIC.QX");
}

}  // namespace
