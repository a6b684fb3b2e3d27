/*
 * Checks the directory listing at two levels: the row builders alone, by exact tabs and blanks,
 * and the whole of list_directory through the recorder's transcript. A listing writes its
 * headings, rows of five sub-directories, then rows of three files, and counts lines to decide
 * when to ask whether to go on. The recorder's scripted answers steer that question: -1 stops, and
 * a missing answer goes on. Files are created in the host tree first, since list_directory reads
 * the caller's current directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/command_fixture.h"
#include "commands/directories.h"
#include "commands/listing_rows.h"
#include "config/session_state.h"

namespace {

using command_test::CommandFixture;

// The line feed before "Sub-Directories" has no carriage return, so the headings hold six "\n" but
// five "\r".
std::string head_of(const char* dir) {
  return std::string("\r\n\r\n\r\n  Directory for ") + dir + "\r\n\n  Sub-Directories : \r\n";
}

// Sizes start at column 14: twelve for the name and two blanks. A one-digit size ends at column
// 15, and its extra blank brings it to 16, so the tab that follows reaches column 24 as it does
// after two digits.
TEST(ListingRows, FileEntriesPadNamesToTwelveColumns) {
  struct Case {
    const char* name;
    uint32_t size;
    int position;
    const char* expected;
  } cases[] = {
      {"SEVEN77", 5, 0, "SEVEN77\t      5 \t"},      // under 8: tab and four blanks; one digit: a blank more
      {"EIGHT888", 42, 1, "EIGHT888      42\t"},     // 8: four blanks to 12 columns
      {"TWELVE12.TXT", 1234, 2, "TWELVE12.TXT  1234"},  // 12: no padding; the last entry has no tab
      {"A.B", 4294967295u, 2, "A.B\t      4294967295"},
  };
  for (const Case& c : cases) {
    char row[85] = {};
    add_file_entry(row, sizeof row, c.name, c.size, c.position);
    EXPECT_EQ(std::string(row), c.expected) << c.name;
  }
}

// Names under eight characters need two tabs to reach column 16, longer ones need one. The fifth
// name ends the row.
TEST(ListingRows, DirectoryNamesGetOneOrTwoTabsExceptTheFifth) {
  char row[85] = {};
  const char* names[] = {"SEVEN77", "EIGHT888", ".", "LONGNAME.EXT", "FIFTH"};
  for (int i = 0; i < 5; ++i) add_directory_name(row, sizeof row, names[i], i);
  EXPECT_EQ(std::string(row), "SEVEN77\t\tEIGHT888\t.\t\tLONGNAME.EXT\tFIFTH");
}

// The widest entry has 12 + 2 + 10 = 24 characters; three of them and two tabs make 74.
TEST(ListingRows, AFullRowOfTheWidestEntriesFitsTheRowBuffer) {
  char row[msg_line_size] = {};
  for (int i = 0; i < 3; ++i) add_file_entry(row, sizeof row, "TWELVE12.TXT", 4294967295u, i);
  EXPECT_EQ(std::string(row).size(), 3u * 24u + 2u);
}

class Listing : public CommandFixture {};

// Entries come out sorted, and host names that begin with a dot are left out. A row that is not
// full keeps the tab or tabs after its last entry.
TEST_F(Listing, SubDirectoryWithFilesOfSevenEightAndTwelveCharacters) {
  make_dir("c/FILES/SUB");
  make_sized_file("c/FILES/SEVEN77", 5);
  make_sized_file("c/FILES/EIGHT888", 42);
  make_sized_file("c/FILES/TWELVE12.TXT", 1234);
  make_sized_file("c/FILES/ZZ.TXT", 0);
  make_file("c/FILES/.hidden", "not listed");
  make_dir("c/FILES/.git");
  stand_in("C:\\FILES");
  list_directory();
  EXPECT_EQ(rec.out, head_of("C:\\FILES") +
                         ".\t\t..\t\tSUB\t\t\r\n"
                         "\n  Files : \r\n"
                         "EIGHT888      42\tSEVEN77\t      5 \tTWELVE12.TXT  1234\r\n"
                         "ZZ.TXT\t      0 \t\r\n"
                         "[purge][Enter]");
}

// A root has no dot entries, so with nothing else in it even the files heading is left out.
TEST_F(Listing, EmptyRootShowsTheHeadingsOnly) {
  list_directory();
  EXPECT_EQ(rec.out, head_of("C:\\") + "[purge][Enter]");
}

TEST_F(Listing, EmptySubDirectoryListsDotsAndNoFiles) {
  make_dir("c/EMPTY");
  stand_in("C:\\EMPTY");
  list_directory();
  EXPECT_EQ(rec.out, head_of("C:\\EMPTY") + ".\t\t..\t\t\r\n\n  Files : \r\n\r\n\r\n[purge][Enter]");
}

TEST_F(Listing, RootWithoutSubDirectoriesShowsAnEmptyRow) {
  make_sized_file("c/ONE.TXT", 7);
  list_directory();
  EXPECT_EQ(rec.out, head_of("C:\\") + "\r\n\n  Files : \r\nONE.TXT\t      7 \t\r\n[purge][Enter]");
}

TEST_F(Listing, LocalExpertListingNeitherPurgesNorPauses) {
  session.local_logon = 1;
  session.expert_mode = 1;
  list_directory();
  EXPECT_EQ(rec.out, head_of("C:\\"));
}

// The fifth name ends its row at once, and the closing line end for a partial row is still
// written, which gives the empty row.
TEST_F(Listing, FiveSubDirectoriesFillARowAndAnEmptyRowFollows) {
  for (const char* d : {"D1", "D2", "D3", "D4", "D5"}) make_dir(std::string("c/") + d);
  list_directory();
  EXPECT_EQ(rec.out, head_of("C:\\") + "D1\t\tD2\t\tD3\t\tD4\t\tD5\r\n\r\n\n  Files : \r\n\r\n\r\n[purge][Enter]");
}

// 110 sub-directories make 22 full rows; the pause comes after the 21st.
class LongListing : public Listing {
 protected:
  void SetUp() override {
    Listing::SetUp();
    // Starting at 100 gives each name three digits, so sorted order is also numeric order and
    // row_of can work out each row.
    for (int i = 0; i < 110; ++i) make_dir("c/D" + std::to_string(100 + i));
  }
  static std::string row_of(int first) {
    std::string row;
    for (int i = 0; i < 5; ++i) {
      row += "D" + std::to_string(100 + first + i);
      if (i < 4) row += "\t\t";
    }
    return row + "\r\n";
  }
  static std::string first_rows(int n) {
    std::string out;
    for (int r = 0; r < n; ++r) out += row_of(r * 5);
    return out;
  }
};

TEST_F(LongListing, NoAtContinueEndsTheListingAtOnce) {
  rec.continue_answers = {-1};
  list_directory();
  EXPECT_EQ(rec.out, head_of("C:\\") + first_rows(21) + "[Continue?][purge][Enter]");
}

// With no scripted answer the recorder returns 0, so the listing goes on. After the pause only row
// 22 and the empty row have been counted, too few to ask again before the files.
TEST_F(LongListing, YesAtContinueStartsTheCountAgain) {
  make_sized_file("c/A.TXT", 10);
  list_directory();
  EXPECT_EQ(rec.out, head_of("C:\\") + first_rows(21) + "[Continue?]" + row_of(105) +
                         "\r\n\n  Files : \r\nA.TXT\t      10\t\r\n[purge][Enter]");
}

TEST_F(Listing, MoreThanSeventeenDirectoryRowsAskBeforeTheFiles) {
  for (int i = 0; i < 85; ++i) make_dir("c/D" + std::to_string(100 + i));  // 17 full rows and the empty one
  rec.continue_answers = {-1};
  list_directory();
  EXPECT_NE(rec.out.find("\r\n\r\n[Continue?][purge][Enter]"), std::string::npos);
  EXPECT_EQ(rec.out.find("Files"), std::string::npos);
}

// Sixty files make 20 rows, so two are still to come when the pause falls after the 18th.
TEST_F(Listing, FileRowsPurgeTheLineBeforeAskingToGoOn) {
  for (int i = 0; i < 60; ++i) make_sized_file("c/F" + std::to_string(100 + i), 1);
  rec.continue_answers = {-1};
  list_directory();
  // One sub-directory row and the files heading count 3; the 18th file row makes 21.
  const std::string row = "F100\t      1 \tF101\t      1 \tF102\t      1 \r\n";
  const std::size_t pause = rec.out.find("[purge][Continue?]");
  ASSERT_NE(pause, std::string::npos);
  // Counting "\r" leaves out the bare line feeds in front of the two headings.
  const std::string before = rec.out.substr(0, pause);
  // The headings (5 line ends), the empty directory row, the files heading and 18 file rows.
  EXPECT_EQ(std::count(before.begin(), before.end(), '\r'), 5 + 1 + 1 + 18) << before;
  EXPECT_EQ(rec.out.substr(pause), "[purge][Continue?][purge][Enter]");
  EXPECT_NE(before.find(row), std::string::npos);
}

TEST_F(Listing, LongHostNamesAreListedUnderTheirShortAliases) {
  make_sized_file("c/a long file name.text", 3);
  make_dir("c/Projects 2026");
  list_directory();
  EXPECT_NE(rec.out.find("PROJEC~1"), std::string::npos) << rec.out;
  EXPECT_NE(rec.out.find("ALONGF~1.TEX"), std::string::npos) << rec.out;
}

}  // namespace
