#include "host/logon.h"

#include <gtest/gtest.h>

#include "log/activity_log.h"
#include "support/session_harness.h"

namespace {

class Logon : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.add_user("Ann", "Lee", "Secret", 5);
    h_.add_user("Bob", "Ray", "pw", 2);
    settings.log_mode = 1;
    h_.clock.set_local_time(2026, 3, 5, 7, 3, 9);  // the log line comes after a second of purge
  }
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
  h_.type("Lee,secret\r", 3000);
  EXPECT_EQ(logon(), 0);
  const std::string sent = h_.sent();
  EXPECT_NE(sent.find("    Enter Last Name  : "), std::string::npos);
  EXPECT_EQ(sent.find("Enter Password"), std::string::npos);
}

TEST_F(Logon, LaterOfTwoEqualEntriesWins) {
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
  EXPECT_FALSE(h_.drive.exists("PELICOVE.TMP"));
}

TEST_F(Logon, EmptyFirstLineShowsWelcomeAgain) {
  h_.drive.write("PELICOVE.WEL", "Welcome!\r\n");
  h_.type("\r", 1500);
  h_.type("Ann Lee secret\r", 3000);
  EXPECT_EQ(logon(), 0);
  EXPECT_NE(h_.sent().find("Welcome!\r\n"), std::string::npos);
}

TEST_F(Logon, TimeOutAtThePasswordLeavesTheLogOpen) {
  h_.type("Ann Lee\r", 1500);
  EXPECT_EQ(logon(), -1);
  EXPECT_NE(session.log_file, nullptr);
  EXPECT_NE(h_.drive.read("PELICOVE.TMP").find("ANN LEE on at 2400"), std::string::npos);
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
  h_.type("Cy Ko a-b\r", 1500);
  EXPECT_EQ(logon(), -1);
  settings.log_mode = 0;
  h_.type("Cy Ko\r", 1500);
  h_.type("a-b\r", 3000);
  EXPECT_EQ(logon(), 2);
}

}  // namespace
