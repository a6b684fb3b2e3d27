/*
 * Runs directory searches over a real host directory and checks the DOS names, attributes, sizes
 * and times they report. The fixture fills FILES under the root of C: and makes it the current
 * directory, so patterns without a path look there. Most tests go through search, which drives
 * dos_findfirst and dos_findnext to the end of the listing; its result is compared as an ordered
 * list, so the order of entries is checked too. The listing is also held against dos_fopen: a name
 * that a search returns must open the file it stands for.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <set>

#include "dos/dos_fixture.h"
#include "platform/dos/dos.h"

using namespace platform;

namespace dos_test {
namespace {

struct Found {
  std::string name;
  int attrib;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << f.name << "/0x" << std::hex << f.attrib << std::dec;
}

// The same DosFind goes to both calls, because it carries the search from one entry to the next. A
// non-zero return ends the loop, so a refused pattern and one that matches nothing both give an
// empty vector.
std::vector<Found> search(const char* pattern, int attrib) {
  std::vector<Found> out;
  DosFind find;
  for (int rc = dos_findfirst(pattern, &find, attrib); rc == 0; rc = dos_findnext(&find)) {
    out.push_back(Found{find.name, find.attrib});
  }
  return out;
}

std::vector<std::string> names_of(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const Found& f : found) out.push_back(f.name);
  return out;
}

class DosFindTest : public DosDrive {
 protected:
  void SetUp() override {
    DosDrive::SetUp();
    mkdir_host("FILES");
    mkdir_host("FILES/SUB");
    // A leading dot makes an entry hidden: this one is listed as GIT~1 with 0x12, which is
    // directory 0x10 plus hidden 0x02.
    mkdir_host("FILES/.git");
    write_host(host("FILES/README.TXT"), "hello");
    write_host(host("FILES/b.txt"), "bb");
    write_host(host("FILES/MAKEFILE"), "");
    write_host(host("FILES/.hidden"), "");
    write_host(host("FILES/LongFileName.text"), "long");
    write_host(host("FILES/RO.TXT"), "ro");
    // Without write permission the file gains the read-only bit: 0x20 + 0x01 = 0x21.
    ASSERT_EQ(chmod(host("FILES/RO.TXT").c_str(), 0444), 0);
    // Neither a file nor a directory, so it is listed as a system entry (0x04) and only when the
    // mask asks for those.
    ASSERT_EQ(mkfifo(host("FILES/PIPE").c_str(), 0600), 0);
    write_host(outside() + "/secret.txt", "secret");
    // The target lies outside the drive's root, so no search may list this link, not even by its
    // exact name.
    ASSERT_EQ(symlink((outside() + "/secret.txt").c_str(), host("FILES/ESCAPE.TXT").c_str()), 0);
    // The target is relative to FILES and stays inside, so the link is listed as an ordinary file
    // under its own name.
    ASSERT_EQ(symlink("README.TXT", host("FILES/LINK.TXT").c_str()), 0);
    ASSERT_EQ(symlink("NONE", host("FILES/DANGLING").c_str()), 0);
    ASSERT_EQ(dos_chdir("C:\\FILES"), 0);
  }
};

// Read-only and archive are left out because those bits do not filter: RO.TXT is found even with a
// mask of 0.
constexpr int kAll = DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

TEST_F(DosFindTest, EverythingInNameOrderWithAttributes) {
  // Sorted by DOS name, not host name: .git comes after b.txt because it is compared as GIT~1.
  // ESCAPE.TXT and DANGLING are missing although the mask asks for all kinds.
  std::vector<Found> expected = {
      {".", 0x10},          {"..", 0x10},        {"B.TXT", 0x20},   {"GIT~1", 0x12},
      {"HIDDEN~1", 0x22},   {"LINK.TXT", 0x20},  {"LONGFI~1.TEX", 0x20}, {"MAKEFILE", 0x20},
      {"PIPE", 0x04},       {"README.TXT", 0x20}, {"RO.TXT", 0x21}, {"SUB", 0x10},
  };
  EXPECT_EQ(search("*.*", kAll), expected);
  EXPECT_EQ(search("C:\\FILES\\*.*", kAll), expected);
  EXPECT_EQ(search("c:/files/*.*", kAll), expected);
  EXPECT_EQ(search("*", kAll), expected);
}

TEST_F(DosFindTest, AttributeMaskTable) {
  // The mask adds kinds of entry to the plain files and never takes those away. An entry needs
  // each of its special bits in the mask: DOS_ATTR_DIRECTORY alone brings SUB, but not GIT~1,
  // which is hidden as well.
  struct Row {
    int mask;
    std::vector<std::string> names;
  } rows[] = {
      {0, {"B.TXT", "LINK.TXT", "LONGFI~1.TEX", "MAKEFILE", "README.TXT", "RO.TXT"}},
      {DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE,
       {"B.TXT", "LINK.TXT", "LONGFI~1.TEX", "MAKEFILE", "README.TXT", "RO.TXT"}},
      {DOS_ATTR_DIRECTORY,
       {".", "..", "B.TXT", "LINK.TXT", "LONGFI~1.TEX", "MAKEFILE", "README.TXT", "RO.TXT", "SUB"}},
      {DOS_ATTR_HIDDEN,
       {"B.TXT", "HIDDEN~1", "LINK.TXT", "LONGFI~1.TEX", "MAKEFILE", "README.TXT", "RO.TXT"}},
      {DOS_ATTR_SYSTEM,
       {"B.TXT", "LINK.TXT", "LONGFI~1.TEX", "MAKEFILE", "PIPE", "README.TXT", "RO.TXT"}},
  };
  for (const Row& r : rows) EXPECT_EQ(names_of(search("*.*", r.mask)), r.names) << r.mask;
}

TEST_F(DosFindTest, PatternsTable) {
  // "*." selects names with no extension, the dot entries among them. A long host name works as a
  // pattern too, but the result is its alias. A path that ends in a backslash has no pattern and
  // finds nothing.
  struct Row {
    const char* pattern;
    std::vector<std::string> names;
  } rows[] = {
      {"*.TXT", {"B.TXT", "LINK.TXT", "README.TXT", "RO.TXT"}},
      {"*.txt", {"B.TXT", "LINK.TXT", "README.TXT", "RO.TXT"}},
      {"*.", {".", "..", "MAKEFILE", "SUB"}},
      {"?.TXT", {"B.TXT"}},
      {"R*", {"README.TXT", "RO.TXT"}},
      {"R?.*", {"RO.TXT"}},
      {"*.TEX", {"LONGFI~1.TEX"}},
      {"*.DOC", {}},
      {"readme.txt", {"README.TXT"}},
      {"LongFileName.text", {"LONGFI~1.TEX"}},
      {"longfi~1.tex", {"LONGFI~1.TEX"}},
      {"SUB", {"SUB"}},
      {"ESCAPE.TXT", {}},
      {"DANGLING", {}},
      {"C:\\FILES\\SUB\\*.*", {".", ".."}},
      {"C:\\*.*", {"FILES"}},
      {"\\*.*", {"FILES"}},
      {"C:*.TXT", {"B.TXT", "LINK.TXT", "README.TXT", "RO.TXT"}},
      {"..\\*.*", {"FILES"}},
      {"C:\\NOWHERE\\*.*", {}},
      {"C:\\FILES\\", {}},
      {"E:\\*.*", {}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(names_of(search(r.pattern, DOS_ATTR_DIRECTORY)), r.names) << r.pattern;
  }
}

TEST_F(DosFindTest, SizeDateAndTime) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  // Months count from 0, so 2 is March.
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 30;
  tm.tm_sec = 21;
  // Leaves daylight saving to mktime, so that 14:30:21 stays the local time the search should
  // report.
  tm.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, host("FILES/README.TXT").c_str(), times, 0), 0);
  tm.tm_year = 1975 - 1900;
  times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
  ASSERT_EQ(utimensat(AT_FDCWD, host("FILES/b.txt").c_str(), times, 0), 0);

  DosFind find;
  ASSERT_EQ(dos_findfirst("README.TXT", &find, 0), 0);
  EXPECT_STREQ(find.name, "README.TXT");
  EXPECT_EQ(find.size, 5u);
  // Years count from 1980, so 2024 is 44: (44 << 9) + (3 << 5) + 5 = 22629.
  EXPECT_EQ(find.date, (44 << 9) | (3 << 5) | 5);
  // Seconds are kept in steps of two, so 21 becomes 10.
  EXPECT_EQ(find.time, (14 << 11) | (30 << 5) | 10);
  EXPECT_EQ(dos_findnext(&find), -1);

  ASSERT_EQ(dos_findfirst("B.TXT", &find, 0), 0);
  EXPECT_EQ(find.date, (0 << 9) | (1 << 5) | 1);  // before 1980: the earliest DOS date
  EXPECT_EQ(find.size, 2u);
}

TEST_F(DosFindTest, RootHasNoDotEntries) {
  std::vector<Found> expected = {{"FILES", 0x10}};
  EXPECT_EQ(search("C:\\*.*", kAll), expected);
  EXPECT_EQ(search("C:\\.", kAll), std::vector<Found>{});
  EXPECT_EQ(search("C:\\FILES\\SUB\\..", kAll), (std::vector<Found>{{"..", 0x10}}));
}

TEST_F(DosFindTest, EveryListedFileOpensUnderItsName) {
  mkdir_host("MANY");
  write_host(host("MANY/readme.txt"), "lower");
  write_host(host("MANY/README.TXT"), "upper");
  write_host(host("MANY/ReadMe.Txt"), "mixed");
  for (int i = 0; i < 15; ++i) {
    write_host(host("MANY/Quarterly Report " + std::to_string(i) + ".xlsx"), std::to_string(i));
  }
  write_host(host("MANY/caf\xc3\xa9 menu.txt"), "menu");
  write_host(host("MANY/a+b=c.txt"), "plus");
  write_host(host("MANY/bell\x07\nname.txt"), "control");
  ASSERT_EQ(dos_chdir("\\MANY"), 0);

  // Without the directory bit "." and ".." stay out, which leaves the 3 + 15 + 3 = 21 files
  // written above.
  constexpr int kFiles = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
  std::vector<Found> first = search("*.*", kFiles);
  EXPECT_EQ(first, search("*.*", kFiles));  // the same every time
  ASSERT_EQ(first.size(), 21u);
  std::set<std::string> contents;
  std::set<std::string> names;
  for (const Found& f : first) {
    EXPECT_LE(f.name.size(), 12u);
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    std::FILE* file = dos_fopen(f.name.c_str(), "rb");
    ASSERT_NE(file, nullptr) << f.name;
    contents.insert(read_all(file));
    std::fclose(file);
  }
  EXPECT_EQ(contents.size(), 21u);  // each name reaches a different file
  // In byte order README.TXT comes first and keeps its name, ReadMe.Txt takes ~1 and readme.txt
  // takes ~2.
  std::FILE* file = dos_fopen("README~2.TXT", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(file), "lower");
  std::fclose(file);
  EXPECT_TRUE(names.count("QUARTE~9.XLS"));
  EXPECT_TRUE(names.count("QUART~10.XLS"));
  // The two control characters each become an underscore, and BELL__NAME is then cut to six
  // characters to make room for ~1.
  EXPECT_TRUE(names.count("BELL__~1.TXT"));
}

TEST_F(DosFindTest, BadArguments) {
  DosFind find;
  EXPECT_EQ(dos_findfirst(nullptr, &find, 0), -1);
  EXPECT_EQ(dos_findfirst("*.*", nullptr, 0), -1);
  EXPECT_EQ(dos_findnext(nullptr), -1);
  // The calls above failed, so find holds no search to go on with.
  EXPECT_EQ(dos_findnext(&find), -1);
  std::string longer(400, '?');
  EXPECT_EQ(dos_findfirst(longer.c_str(), &find, kAll), -1);
  EXPECT_EQ(dos_findfirst("C:\\FILES\n\\*.*", &find, kAll), -1);
}

}  // namespace
}  // namespace dos_test
