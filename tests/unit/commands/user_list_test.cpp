/*
 * Checks the text that the user list and system time commands put out, by capturing it in a
 * recorder and comparing it with the expected string. The UserList fixture fills the global
 * settings and session and installs the recorder, so a test only changes the fields it is about
 * before it calls show_user_list. The system time test has no fixture, so it installs and removes
 * its own recorder and fake clock.
 */
#include <gtest/gtest.h>

#include "commands/command_recorder.h"
#include "commands/time_and_users.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "platform/clock/clock.h"

namespace {

class UserList : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_settings(settings);
    session = SessionState{};
    const char* names[][3] = {{"ADA", "LOVELACE", "SECRET1"}, {"ALAN", "TURING", "SECRET2"}, {"GRACE", "HOPPER", "SECRET3"}};
    for (int i = 0; i < 3; ++i) {
      copy_text(settings.users[i].first_name, names[i][0]);
      copy_text(settings.users[i].last_name, names[i][1]);
      copy_text(settings.users[i].password, names[i][2]);
      // Levels come out as 3, 4 and 5. With view_level 4, the user at index 1 just reaches it and
      // the user at index 0 falls one short.
      settings.users[i].security_level = static_cast<int16_t>(3 + i);
    }
    settings.user_count = 3;
    settings.view_level = 4;
    session.user_index = 1;
    command_test::install(rec);
  }
  void TearDown() override { command_test::uninstall(); }
  command_test::Recorder rec;
};

TEST_F(UserList, ListsEveryAccountByNameOnly) {
  show_user_list();
  EXPECT_EQ(rec.out,
            "\r\n\r\n\r\n\t\tCurrent User list : \r\n\r\n"
            "\t\tADA LOVELACE\r\n\t\tALAN TURING\r\n\t\tGRACE HOPPER\r\n[Enter]");
}

TEST_F(UserList, LevelBelowTheViewLevelIsRefused) {
  session.user_index = 0;
  session.expert_mode = 1;
  show_user_list();
  EXPECT_EQ(rec.out, "\r\n\r\n\r\n\a\tSorry! Insufficient security to view User list.\r\n\r\n");
}

TEST_F(UserList, CountBeyondTheTableIsBounded) {
  settings.user_count = 50;
  session.expert_mode = 1;
  show_user_list();
  // Every password in the fixture starts with SECRET, so one search covers all three.
  EXPECT_EQ(rec.out.find("SECRET"), std::string::npos);
  // The heading accounts for 3 + 2 line feeds. The rest, one per listed entry, must come to
  // max_users and not to the 50 in user_count.
  EXPECT_EQ(std::count(rec.out.begin(), rec.out.end(), '\n'), 3 + 2 + max_users);
}

TEST(SystemTime, ShowsTheLocalDateAndTime) {
  // The command prints local time, so the zone is fixed first; tzset makes the C library take up
  // the new TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  platform::FakeClock clock(1767225600 + 14 * 3600 + 5 * 60 + 9);  // Thu 1 Jan 2026 14:05:09 UTC
  platform::set_clock(&clock);
  command_test::Recorder rec;
  command_test::install(rec);
  session.expert_mode = 0;
  show_system_time();
  EXPECT_EQ(rec.out, "\r\n\r\n\tCurrent system time is : Thu Jan 01 14:05:09 2026\n\r\n[Enter]");
  command_test::uninstall();
  // The clock is a local variable, so the platform must not keep a pointer to it after the test.
  platform::set_clock(nullptr);
}

}  // namespace
