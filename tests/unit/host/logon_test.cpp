/*
 * Feeds typed lines to logon() and checks its result together with the prompts sent and the log
 * text. A result of 0 or more is the caller's index in the user table, -1 is a refused, lost or
 * overdue logon, and -2 is a local operator who gave no name. Input is queued before the call with
 * times counted from now, and the first line comes at 1500 ms because logon() throws away what
 * arrives in about the first second. Tests of failed calls compare PELICOVE.LOG exactly, so an
 * extra or missing log line fails them.
 */
#include "host/logon.h"

#include <gtest/gtest.h>

#include "log/activity_log.h"
#include "support/session_harness.h"

namespace {

class Logon : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ann is index 0 and Bob index 1, so an account added by a test gets index 2. The stored
    // "Secret" is typed as "secret" below, which holds only while passwords are compared without
    // regard to case.
    h_.add_user("Ann", "Lee", "Secret", 5);
    h_.add_user("Bob", "Ray", "pw", 2);
    settings.log_mode = 1;
    h_.clock.set_local_time(2026, 3, 5, 7, 3, 9);  // the log line comes after a second of purge
  }
  // Joins both files, so a test need not know which of them holds the text of a call that is still
  // open.
  std::string log() { return h_.drive.read("PELICOVE.LOG") + h_.drive.read("PELICOVE.TMP"); }
  SessionHarness h_;
};

TEST_F(Logon, AllThreeOnOneLine) {
  h_.type("ann LEE secret\r", 1500);  // after the purge of what came before
  EXPECT_EQ(logon(), 0);
  const std::string sent = h_.sent();
  EXPECT_EQ(sent.find("Enter Last Name"), std::string::npos);
  EXPECT_EQ(sent.find("Enter Password"), std::string::npos);
  EXPECT_NE(log().find("\r\nANN LEE on at 2400 on Thu Mar 05 07:03:10 2026\r\n"), std::string::npos);
}

TEST_F(Logon, NamesThenPasswordPrompt) {
  h_.type("Bob Ray\r", 1500);
  h_.type("PW\r", 3000);
  EXPECT_EQ(logon(), 1);
  const std::string sent = h_.sent();
  EXPECT_NE(sent.find("    Enter Password : **\r\n"), std::string::npos) << sent;
}

TEST_F(Logon, FirstNameThenLastNameAndPassword) {
  h_.type("Ann\r", 1500);
  // The comma separates words just as a space does, so this line gives both last name and password
  // and no password prompt may follow.
  h_.type("Lee,secret\r", 3000);
  EXPECT_EQ(logon(), 0);
  const std::string sent = h_.sent();
  EXPECT_NE(sent.find("    Enter Last Name  : "), std::string::npos);
  EXPECT_EQ(sent.find("Enter Password"), std::string::npos);
}

TEST_F(Logon, LaterOfTwoEqualEntriesWins) {
  // Same name as index 0 apart from case. Only this entry has the password "other", so a search
  // that stopped at the first match would refuse the caller instead of returning 2.
  h_.add_user("ann", "lee", "other", 9);
  h_.type("Ann Lee other\r", 1500);
  EXPECT_EQ(logon(), 2);
}

TEST_F(Logon, UnknownUserIsRefusedAndLogged) {
  h_.type("Eve Spy x\r", 1500);
  EXPECT_EQ(logon(), -1);
  EXPECT_NE(h_.sent().find("\r\n\r\n\tSorry - you are not registered here!\r\n\r\n"), std::string::npos);
  EXPECT_EQ(h_.drive.read("PELICOVE.LOG"),
            "\r\nEVE SPY on at 2400 on Thu Mar 05 07:03:10 2026\r\n\tNo such user account!\r\n");
}

TEST_F(Logon, WrongPasswordIsRefusedAndLogged) {
  h_.type("Ann Lee wrong\r", 1500);
  EXPECT_EQ(logon(), -1);
  EXPECT_NE(h_.sent().find("\r\n\r\n\t\tInvalid Logon!!\r\n\r\n"), std::string::npos);
  EXPECT_EQ(h_.drive.read("PELICOVE.LOG"),
            "\r\nANN LEE on at 2400 on Thu Mar 05 07:03:10 2026\r\n\tPassword failure!\r\n");
  // The text of a refused call ends up in PELICOVE.LOG, and the temporary file must not be left
  // for the next call.
  EXPECT_FALSE(h_.drive.exists("PELICOVE.TMP"));
}

TEST_F(Logon, EmptyFirstLineShowsWelcomeAgain) {
  h_.drive.write("PELICOVE.WEL", "Welcome!\r\n");
  h_.type("\r", 1500);
  h_.type("Ann Lee secret\r", 3000);
  EXPECT_EQ(logon(), 0);
  EXPECT_NE(h_.sent().find("Welcome!\r\n"), std::string::npos);
}

TEST(LogonEnd, ACallThatEndsAtThePasswordGetsItsLogoffLine) {
  // Names are logged at 07:03:10, about 1.5 s after the clock's 07:03:09. With nothing typed at
  // the password the call ends 60 s later, at 07:04:10; a hang-up at 3000 ms is logged at
  // 07:03:12.
  struct Case {
    const char* name;
    std::string after_names;  // what comes at the password prompt (at 3000 ms)
    const char* logoff;
  };
  const Case cases[] = {
      {"time-out", "", "\tFell asleep on Thu Mar 05 07:04:10 2026\r\n"},
      {"hang-up", "\r\nNO CARRIER\r\n", "\tOff abnormally on Thu Mar 05 07:03:12 2026\r\n"},
      {"hang-up with half a password", "secr\r\nNO CARRIER\r\n",
       "\tOff abnormally on Thu Mar 05 07:03:12 2026\r\n"},
  };
  for (const Case& c : cases) {
    // A new harness for each case keeps log text and queued input of one case out of the next.
    SessionHarness h;
    h.add_user("Ann", "Lee", "Secret", 5);
    settings.log_mode = 1;
    h.clock.set_local_time(2026, 3, 5, 7, 3, 9);
    h.type("Ann Lee\r", 1500);
    if (!c.after_names.empty()) h.type(c.after_names, 3000);
    EXPECT_EQ(logon(), -1) << c.name;
    // The log has to be closed by the time logon() returns, because no logged-on session follows
    // that would close it.
    EXPECT_EQ(session.log_file, nullptr) << c.name;
    EXPECT_FALSE(h.drive.exists("PELICOVE.TMP")) << c.name;
    EXPECT_EQ(h.drive.read("PELICOVE.LOG"), "\r\nANN LEE on at 2400 on Thu Mar 05 07:03:10 2026\r\n" +
                                                std::string(c.logoff))
        << c.name;
  }
}

TEST_F(Logon, AHalfTypedNameAtTheHangUpIsNeitherLoggedNorRefused) {
  // No return follows the name, so the line is never finished: there is no name to look up or to
  // log.
  h_.type("Ada Lov", 1500);
  h_.type("\r\nNO CARRIER\r\n", 2500);
  EXPECT_EQ(logon(), -1);
  EXPECT_EQ(h_.sent().find("not registered"), std::string::npos);
  EXPECT_EQ(log(), "");
}

TEST_F(Logon, EmptyAnswersEndTheCallAsARefusedLogon) {
  h_.drive.write("PELICOVE.WEL", "Welcome!\r\n");
  // More empty lines than logon() accepts, so its own count has to end the call. The logged time
  // 07:03:13 falls after the third line, at 4500 ms, and before the fourth, at 6000 ms.
  for (int i = 1; i <= 10; ++i) h_.type("\r", 1500 * i);
  EXPECT_EQ(logon(), -1);
  const std::string sent = h_.sent();
  int prompts = 0;
  for (std::size_t at = sent.find("Enter First Name"); at != std::string::npos; at = sent.find("Enter First Name", at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, logon_empty_answers);
  EXPECT_EQ(h_.drive.read("PELICOVE.LOG"),
            "\r\n(NO NAME) on at 2400 on Thu Mar 05 07:03:13 2026\r\n\tNo name given!\r\n");
}

TEST(LogonEnd, NobodyHoldsTheLogonPastItsLimitHoweverHeTypes) {
  struct Case {
    const char* name;
    std::string names;  // typed first, then one key every 50 s (each another: a key that repeats
                        // what the host has just echoed could be the modem's echo)
    const char* logged;
  };
  const Case cases[] = {
      {"at the first name", "", "(NO NAME) on at 2400"},
      {"at the last name", "Ann\r", "ANN (NO NAME) on at 2400"},
      {"at the password", "Ann Lee\r", "ANN LEE on at 2400"},
  };
  for (const Case& c : cases) {
    SessionHarness h;
    h.add_user("Ann", "Lee", "Secret", 5);
    settings.log_mode = 1;
    // The limit runs from the start of the call, not from the first prompt, so the start must be
    // set before logon().
    session.call_started_ms = h.clock.monotonic_ms();
    if (!c.names.empty()) h.type(c.names, 1500);
    // Keys arrive at 52 s, 102 s and so on up to 452 s. Each gap is shorter than the 60 s idle
    // time-out, so only the limit on the whole logon can end the call.
    for (int i = 1; i <= 9; ++i) h.type(std::string(1, static_cast<char>('0' + i)), 2000 + 50000 * i);
    EXPECT_EQ(logon(), -1) << c.name;
    const int64_t took = h.clock.monotonic_ms() - session.call_started_ms;
    EXPECT_GE(took, logon_limit_ms) << c.name;
    EXPECT_LT(took, logon_limit_ms + 1000) << c.name;
    const std::string log = h.drive.read("PELICOVE.LOG");
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << log;
    EXPECT_NE(log.find("\tLogon not finished in time!\r\n"), std::string::npos) << c.name << log;
    // A logon that ran out of time gets its own log line in place of a logoff line, not in
    // addition to one.
    EXPECT_EQ(log.find("Off "), std::string::npos) << c.name << log;
  }
}

TEST_F(Logon, ALocalLogonHasNoLimit) {
  session.local_logon = 1;
  // Places the start of the call ten limits in the past, where a remote caller would be out of
  // time at once.
  session.call_started_ms = h_.clock.monotonic_ms() - 10 * logon_limit_ms;
  for (char c : std::string("Ann Lee secret")) h_.key(c, 10);
  h_.key(13, 20);
  EXPECT_EQ(logon(), 0);
}

TEST_F(Logon, LocalEmptyFirstNameStopsTheHost) {
  session.local_logon = 1;
  h_.key(13, 10);
  EXPECT_EQ(logon(), -2);
  session.local_logon = 1;
  EXPECT_EQ(logon(), -2);  // nothing typed for the whole time-out: also an empty line
}

TEST_F(Logon, PasswordWithAPunctuationMarkWorksOnlyAtItsPrompt) {
  h_.add_user("Cy", "Ko", "a-b", 1);
  // On a shared line the words are split at every mark, so "a-b" yields only "a" as the password
  // and is refused. At the password prompt the whole line is taken, and the same password works.
  h_.type("Cy Ko a-b\r", 1500);
  EXPECT_EQ(logon(), -1);
  settings.log_mode = 0;
  h_.type("Cy Ko\r", 1500);
  h_.type("a-b\r", 3000);
  EXPECT_EQ(logon(), 2);
}

}  // namespace
