/*
 * Runs command_loop() against a scripted caller and checks how the call ends, as seen in
 * session.pending_reason, in the stop and reread flags, in the text sent and in the log file. The
 * fixture first fills the shared settings and session globals. A test then queues its input with
 * arrival times and calls the loop, which returns once the call is over or the host has to act.
 * Tests that run the loop twice put user_index and pending_reason back by hand in between.
 */
#include "host/command_loop.h"

#include <gtest/gtest.h>

#include "log/activity_log.h"
#include "support/session_harness.h"

namespace {

class CommandLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: Sam gets index 0 and Ann index 1, the values the tests put into
    // session.user_index. Ann's level 5 is below boot_level and sysop_level, while Sam's 10
    // reaches both.
    h_.add_user("Sam", "Sysop", "s", 10);
    h_.add_user("Ann", "Lee", "a", 5);
    settings.sysop_level = 10;
    settings.boot_level = 9;
    settings.log_mode = 1;
    session.user_index = 1;
  }
  // Types each line a few seconds after the previous one.
  void script(std::initializer_list<const char*> typed) {
    int64_t at = 2000;
    for (const char* t : typed) {
      h_.type(t, at);
      at += 2500;
    }
  }
  SessionHarness h_;
};

TEST_F(CommandLoop, GoodbyeEndsTheCallNormally) {
  h_.drive.write("PELICOVE.BYE", "So long!\r\n");
  // The empty second line answers the comment question, and the call still ends normally.
  script({"g\r", "\r"});
  command_loop();
  EXPECT_EQ(session.pending_reason, logoff_normal);
  const std::string sent = h_.sent();
  EXPECT_NE(sent.find("Pelicove V3.31 - Main Menu"), std::string::npos);
  EXPECT_NE(sent.find("Leave a comment to the SysOp ([Y]/{N}) or [R]eturn to Pelicove?  "), std::string::npos);
  EXPECT_NE(sent.find("So long!"), std::string::npos);
}

TEST_F(CommandLoop, ReturnAtGoodbyeGoesOn) {
  script({"G\r", "r\r", "G\r", "\r"});
  command_loop();
  EXPECT_EQ(session.pending_reason, logoff_normal);
  const std::string sent = h_.sent();
  const std::size_t first = sent.find("Leave a comment");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(sent.find("Leave a comment", first + 1), std::string::npos);
}

TEST_F(CommandLoop, IdleCallerFallsAsleep) {
  command_loop();
  EXPECT_EQ(session.pending_reason, logoff_asleep);
}

TEST_F(CommandLoop, IdleCallerWithoutCarrierIsAbnormal) {
  settings.use_carrier_detect = 1;
  h_.drop_carrier(5000);
  command_loop();
  EXPECT_EQ(session.pending_reason, logoff_abnormal);
}

TEST_F(CommandLoop, NoCarrierTextEndsTheCallWithoutGoodbye) {
  h_.type("\r\nNO CARRIER\r", 2000);
  command_loop();
  EXPECT_EQ(session.pending_reason, logoff_abnormal);
  EXPECT_EQ(h_.sent().find("Leave a comment"), std::string::npos);
}

TEST_F(CommandLoop, QuitNeedsOperatorRights) {
  // Ann's first line must leave the loop running, or "g" would never be read and no logoff reason
  // set.
  script({"QUITTING\r", "g\r", "\r"});
  command_loop();
  EXPECT_EQ(session.stop_requested, 0);
  EXPECT_EQ(session.pending_reason, logoff_normal);

  session.user_index = 0;
  session.pending_reason = -1;
  char first[] = "Sam";
  char last[] = "Sysop";
  log_logon(first, last);
  script({"quit\r", "\r"});
  command_loop();
  EXPECT_EQ(session.stop_requested, 1);
  // A stop through QUIT is reported by stop_requested alone; the logoff reason stays at the -1 set
  // above.
  EXPECT_EQ(session.pending_reason, -1);
  EXPECT_NE(h_.drive.read("PELICOVE.LOG").find("\tPelicove execution stopped via QUIT on "), std::string::npos);
}

TEST_F(CommandLoop, WarmBootForBootLevelOnly) {
  script({"W\r", "G\r", "\r"});
  command_loop();
  EXPECT_EQ(session.reread_pending, 0);

  session.user_index = 0;
  session.pending_reason = -1;
  script({"w\r", "\r"});
  command_loop();
  EXPECT_EQ(session.reread_pending, 1);
}

TEST_F(CommandLoop, ExpertModeAndTime) {
  settings.log_mode = 0;
  script({"X\r", "TIME\r", "h\r", "G\r", "\r"});
  command_loop();
  const std::string sent = h_.sent();
  EXPECT_EQ(session.expert_mode, 1);
  EXPECT_NE(sent.find("  D,U,C,L,T,R,E,K,V,I,H,X,B,G,S,O  Select One (? for Help) : "), std::string::npos);
  EXPECT_NE(sent.find("\r\n\r\n\tCurrent system time is : "), std::string::npos);
  EXPECT_NE(sent.find("Pelicove Help"), std::string::npos);
  EXPECT_EQ(sent.find("Press <ENTER>"), std::string::npos);  // expert mode does not wait
}

}  // namespace
