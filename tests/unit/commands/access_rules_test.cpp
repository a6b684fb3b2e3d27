/*
 * Checks who may enter a drive or directory: drive_verdict and directory_verdict read a Settings
 * table and give 1 for open, -1 for refused. The first entry that matches decides, and a level
 * equal to the entry's is enough. A directory without an entry goes by the default level, while
 * the start directory is open whatever either says.
 */
#include "commands/access_rules.h"

#include <gtest/gtest.h>

#include "config/text.h"

namespace {

class AccessTable : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_settings(s);
    // This is the index of the last entry, not a count, so -1 means an empty table.
    s.access_last = -1;
    s.default_access_level = -1;
    copy_text(s.start_dir, "C:\\FILES");
  }
  void add(const char* path, int level) {
    ++s.access_last;
    copy_text(s.accesses[static_cast<std::size_t>(s.access_last)].path, path);
    s.accesses[static_cast<std::size_t>(s.access_last)].level = static_cast<int16_t>(level);
  }
  Settings s{};
};

TEST_F(AccessTable, EmptyTableOpensEveryDriveAndDirectory) {
  EXPECT_EQ(drive_verdict(s, 'D', 0), 1);
  EXPECT_EQ(directory_verdict(s, "D:\\ANY\\WHERE", 0), 1);
}

// "d:" with level 9 stands before "D:" with level 0, so level 8 is refused although the later
// entry would admit it.
TEST_F(AccessTable, DriveEntriesDecideByTheFirstOneForTheLetter) {
  add("C:\\DATA", 10);  // a directory entry says nothing about the drive
  add("d:", 9);
  add("D:", 0);
  struct Case {
    char letter;
    int level;
    int expected;
  } cases[] = {{'D', 8, -1}, {'D', 9, 1}, {'D', 10, 1}, {'C', 0, 1}, {'E', 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(drive_verdict(s, c.letter, c.level), c.expected) << c.letter << c.level;
}

TEST_F(AccessTable, DirectoryEntriesMatchExactlyAndIgnoreCase) {
  add("D:", 9);  // a drive entry never matches a directory
  add("C:\\DATA", 5);
  add("c:\\data", 0);
  add("C:\\", 7);
  struct Case {
    const char* dir;
    int level;
    int expected;
  } cases[] = {
      {"C:\\DATA", 3, -1},     {"c:\\Data", 5, 1},  {"C:\\DATA\\SUB", 0, 1},  // sub-directories are not covered
      {"C:\\", 6, -1},         {"C:\\", 7, 1},      {"D:\\", 0, 1},           {"C:\\DATAX", 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(directory_verdict(s, c.dir, c.level), c.expected) << c.dir << c.level;
}

TEST_F(AccessTable, DefaultLevelCoversDirectoriesNotListed) {
  add("C:\\DATA", 5);
  s.default_access_level = 4;
  EXPECT_EQ(directory_verdict(s, "C:\\DATA\\SUB", 3), -1);
  EXPECT_EQ(directory_verdict(s, "C:\\DATA\\SUB", 4), 1);
  EXPECT_EQ(directory_verdict(s, "C:\\DATA", 5), 1);  // a listed directory goes by its own entry
  // A default of 0 doesn't loosen a listed directory: level 4 is still below the 5 of its entry.
  s.default_access_level = 0;
  EXPECT_EQ(directory_verdict(s, "C:\\DATA", 4), -1);
}

TEST_F(AccessTable, StartDirectoryIsAlwaysOpen) {
  add("C:\\FILES", 10);
  s.default_access_level = 10;
  EXPECT_EQ(directory_verdict(s, "C:\\FILES", 0), 1);
  EXPECT_EQ(directory_verdict(s, "c:\\files", 0), 1);
  // The root shows that the default of 10 is in force, so the start directory passes as an
  // exception.
  EXPECT_EQ(directory_verdict(s, "C:\\", 0), -1);
}

TEST_F(AccessTable, LastIndexBeyondTheTableIsBounded) {
  s.access_last = 1000;  // never read past the 25 entries
  for (auto& e : s.accesses) {
    copy_text(e.path, "C:\\X");
    e.level = 3;
  }
  EXPECT_EQ(directory_verdict(s, "C:\\X", 2), -1);
  // The directory check can stop at the first entry, but here no entry names a bare drive, so the
  // search has to run to the table's end.
  EXPECT_EQ(drive_verdict(s, 'C', 0), 1);
}

}  // namespace
