// Paths judged by what they are: links inside a drive lead nowhere the caller could not go by name.
#include "commands/path_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "config/text.h"
#include "dos/dos_fixture.h"

namespace {

// C:\FILES open to all, C:\FILES\SECRET for level 8; links of every kind in C:\FILES.
class PathAccess : public dos_test::DosDrive {
 protected:
  void SetUp() override {
    DosDrive::SetUp();
    set_default_settings(s);
    s.access_last = -1;
    s.default_access_level = -1;
    copy_text(s.start_dir, "C:\\FILES");
    add("C:\\FILES\\SECRET", 8);
    mkdir_host("FILES");
    mkdir_host("FILES/SECRET");
    mkdir_host("FILES/PUBLIC");
    dos_test::write_host(host("FILES/SECRET/PLAN.TXT"), "level 8 only");
    dos_test::write_host(host("FILES/PUBLIC/NEWS.TXT"), "for all");
    dos_test::write_host(outside() + "/AWAY.TXT", "not on the drive");
    link("SECRET", "FILES/SECLINK");                  // a directory above the caller's level
    link("SECRET/PLAN.TXT", "FILES/PLANLINK.TXT");    // a file in it
    link("PUBLIC", "FILES/PUBLINK");                  // a directory open to all
    link("PUBLIC/NEWS.TXT", "FILES/NEWSLINK.TXT");
    link(outside(), "FILES/OUTLINK");                 // out of the drive
    link(outside() + "/AWAY.TXT", "FILES/AWAY.TXT");
    link("..", "FILES/SECRET/UP");                    // back to C:\FILES from inside SECRET
  }
  void add(const char* path, int level) {
    ++s.access_last;
    copy_text(s.accesses[static_cast<std::size_t>(s.access_last)].path, path);
    s.accesses[static_cast<std::size_t>(s.access_last)].level = static_cast<int16_t>(level);
  }
  void link(const std::string& target, const std::string& rel) {
    ASSERT_EQ(::symlink(target.c_str(), host(rel).c_str()), 0) << rel;
  }
  Settings s{};
};

TEST_F(PathAccess, DirectoriesByWhatTheyAre) {
  struct Case {
    const char* dir;
    int level;
    PathVerdict expected;
  } cases[] = {
      {"C:\\FILES\\SECRET", 2, PathVerdict::refused},
      {"C:\\FILES\\SECRET", 8, PathVerdict::open},
      {"C:\\FILES\\SECLINK", 2, PathVerdict::refused},  // the link is the level-8 directory
      {"C:\\FILES\\SECLINK", 8, PathVerdict::open},
      {"c:\\files\\seclink", 2, PathVerdict::refused},  // however it is spelled
      {"C:\\FILES\\PUBLINK", 0, PathVerdict::open},     // a link inside the allowed area works
      {"C:\\FILES\\OUTLINK", 10, PathVerdict::not_found},  // out of the drive: there is no such path
      {"C:\\FILES\\NOWHERE", 10, PathVerdict::not_found},
      {"C:\\FILES\\SECRET\\UP", 2, PathVerdict::open},  // really C:\\FILES, open to all
  };
  for (const Case& c : cases) EXPECT_EQ(judge_directory(s, c.dir, c.level), c.expected) << c.dir << " " << c.level;
}

TEST_F(PathAccess, FilesByTheDirectoryThatHoldsThem) {
  ASSERT_EQ(platform::dos_chdir("C:\\FILES"), 0);
  struct Case {
    const char* name;
    int level;
    PathVerdict expected;
  } cases[] = {
      {"PLANLINK.TXT", 2, PathVerdict::refused},
      {"PLANLINK.TXT", 8, PathVerdict::open},
      {"SECRET\\PLAN.TXT", 2, PathVerdict::refused},
      {"SECLINK\\PLAN.TXT", 2, PathVerdict::refused},
      {"NEWSLINK.TXT", 0, PathVerdict::open},
      {"PUBLINK\\NEWS.TXT", 0, PathVerdict::open},
      {"AWAY.TXT", 10, PathVerdict::not_found},
      {"MISSING.TXT", 10, PathVerdict::not_found},
  };
  for (const Case& c : cases) EXPECT_EQ(judge_file(s, c.name, c.level), c.expected) << c.name << " " << c.level;
}

TEST_F(PathAccess, ADriveRefusedByItsLetterStaysRefused) {
  add("C:", 5);
  EXPECT_EQ(judge_directory(s, "C:\\FILES\\PUBLINK", 4), PathVerdict::refused);
  EXPECT_EQ(judge_directory(s, "C:\\FILES\\PUBLINK", 5), PathVerdict::open);
}

TEST_F(PathAccess, RealPathsOnTheDrive) {
  struct Case {
    const char* path;
    const char* real;  // nullptr: not found
  } cases[] = {
      {"C:\\FILES\\SECLINK", "C:\\FILES\\SECRET"},
      {"C:\\FILES\\PLANLINK.TXT", "C:\\FILES\\SECRET\\PLAN.TXT"},
      {"C:\\files\\publink\\news.txt", "C:\\FILES\\PUBLIC\\NEWS.TXT"},
      {"C:\\FILES\\SECRET\\UP", "C:\\FILES"},
      {"C:\\", "C:\\"},
      {"C:\\FILES\\OUTLINK", nullptr},
      {"C:\\FILES\\AWAY.TXT", nullptr},
  };
  for (const Case& c : cases) {
    char out[100] = {};
    const int r = platform::dos_real_path(c.path, out, sizeof out);
    if (c.real == nullptr) {
      EXPECT_EQ(r, -1) << c.path << " gave " << out;
    } else {
      EXPECT_EQ(r, 0) << c.path;
      EXPECT_STREQ(out, c.real) << c.path;
    }
  }
}

}  // namespace
