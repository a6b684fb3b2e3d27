/*
 * Checks the naming rules on plain strings, with no drive or files behind them. dos_assign_names
 * takes the names of a whole directory at once, because the alias of one depends on the others,
 * and returns the DOS names in the order of its input. What it returns must in turn pass
 * dos_valid_short_name, and dos_pattern_match is tried on names of that same form, aliases
 * included.
 */
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using platform::dos_assign_names;
using platform::dos_pattern_match;
using platform::dos_valid_short_name;

TEST(DosShortName, ValidFormsTable) {
  // A valid name has one to eight characters, then optionally a dot and one to three more. Lower
  // case passes, but a dot with nothing before or after it does not.
  struct Row {
    const char* name;
    bool valid;
  } rows[] = {
      {"README.TXT", true}, {"readme.txt", true}, {"A", true},           {"ABCDEFGH.IJK", true},
      {"~$%.{}", true},     {"MAKEFILE", true},   {"ABCDEFGHI", false},  {"A.ABCD", false},
      {"A.B.C", false},     {".A", false},        {"A.", false},         {"", false},
      {".", false},         {"..", false},        {"A B.TXT", false},    {"A+B.TXT", false},
      {"caf\xc3\xa9", false}, {"A\x01.TXT", false},
  };
  for (const Row& r : rows) EXPECT_EQ(dos_valid_short_name(r.name), r.valid) << r.name;
}

TEST(DosAliases, MadeTheWayDosCompatibleSystemsDo) {
  // Each expected name belongs to the host name at the same position. Spaces and extra dots are
  // dropped, "+" becomes "_", and only the last dot starts the extension. A changed name gets a
  // number even if it would fit: file.tar.gz gives the seven letters FILETAR, yet becomes
  // FILETA~1.GZ.
  struct Row {
    std::vector<std::string> hosts;
    std::vector<std::string> expected;
  } rows[] = {
      {{"LongFileName.text"}, {"LONGFI~1.TEX"}},
      {{"longfile1.txt", "longfile2.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
      // Case variants of one 8.3 name: the first in byte order keeps it.
      {{"readme.txt", "README.TXT", "ReadMe.txt"}, {"README~2.TXT", "README.TXT", "README~1.TXT"}},
      {{".profile"}, {"PROFIL~1"}},
      {{"a b c.txt"}, {"ABC~1.TXT"}},
      {{"file.tar.gz"}, {"FILETA~1.GZ"}},
      {{"x+y.txt"}, {"X_Y~1.TXT"}},
      {{"..."}, {"_~1"}},
      // A real file holding what would be an alias keeps its name; the alias moves on.
      {{"longfilename.txt", "LONGFI~1.TXT"}, {"LONGFI~2.TXT", "LONGFI~1.TXT"}},
  };
  for (const Row& r : rows) EXPECT_EQ(dos_assign_names(r.hosts), r.expected) << r.hosts[0];
}

TEST(DosAliases, NumbersPastNineShortenTheStem) {
  std::vector<std::string> hosts;
  // Starting at 100 keeps the numbers equally wide, so byte order and list order agree and
  // names[9] is the tenth alias.
  for (int i = 0; i < 12; ++i) hosts.push_back("longfilename" + std::to_string(100 + i) + ".txt");
  std::vector<std::string> names = dos_assign_names(hosts);
  EXPECT_EQ(names[0], "LONGFI~1.TXT");
  EXPECT_EQ(names[8], "LONGFI~9.TXT");
  // Stem and number share eight characters: six letters with ~9, but five with ~10.
  EXPECT_EQ(names[9], "LONGF~10.TXT");
  EXPECT_EQ(names[11], "LONGF~12.TXT");
}

std::string numbered(const char* before, int number, const char* after) {
  std::string out(before);
  out += std::to_string(number);
  out += after;
  return out;
}

TEST(DosAliases, StableUniqueAndIndependentOfReadingOrder) {
  std::vector<std::string> hosts;
  // Three hundred long names compete for one stem, and each s/S pair differs only in case, so one
  // of the two needs an alias.
  for (int i = 0; i < 300; ++i) {
    hosts.push_back("Some Long Name " + std::to_string(i) + ".document");
    hosts.push_back(numbered("s", i, ".txt"));
    hosts.push_back(numbered("S", i, ".TXT"));
  }
  std::vector<std::string> names = dos_assign_names(hosts);
  std::map<std::string, std::string> first;
  for (std::size_t i = 0; i < hosts.size(); ++i) first[hosts[i]] = names[i];

  std::vector<std::string> shuffled(hosts.rbegin(), hosts.rend());
  // Reversing and then rotating gives a different reading order for the same set; each host name
  // must still get the name recorded in first.
  std::rotate(shuffled.begin(), shuffled.begin() + 101, shuffled.end());
  std::vector<std::string> again = dos_assign_names(shuffled);
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    EXPECT_EQ(again[i], first[shuffled[i]]) << shuffled[i];
    EXPECT_LE(again[i].size(), 12u);
    EXPECT_TRUE(dos_valid_short_name(again[i])) << again[i];
    seen.push_back(again[i]);
  }
  // Sorting brings equal names together, so adjacent_find would meet any name given out twice.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(DosPattern, MatchTable) {
  struct Row {
    const char* pattern;
    const char* name;
    bool match;
  } rows[] = {
      {"*.*", "README.TXT", true},   {"*.*", "MAKEFILE", true},     {"*.*", ".", true},
      {"*.*", "..", true},           {"*", "README.TXT", true},     {"*", "MAKEFILE", true},
      {"*.", "MAKEFILE", true},      {"*.", "README.TXT", false},   {"*.TXT", "README.TXT", true},
      {"*.txt", "README.TXT", true}, {"*.TXT", "README.TX", false}, {"*.TXT", "TXT", false},
      {"READ*", "README.TXT", true}, {"READ*.*", "README.TXT", true}, {"R*.T*", "README.TXT", true},
      {"?.TXT", "A.TXT", true},      {"?.TXT", "AB.TXT", false},    {"??.TXT", "A.TXT", true},
      {"README", "README", true},    {"README", "README.TXT", false}, {"READ?", "READ", true},
      {"README.?", "README", true},  {"README.?", "README.T", true}, {"README.?", "README.TX", false},
      {"*A.TXT", "B.TXT", true},  // after "*" the rest of the field is ignored, as on DOS
      {"A*.*", ".", false},          {"*.*", "LONGFI~1.TEX", true}, {"LONGFI~?.*", "LONGFI~1.TEX", true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(dos_pattern_match(r.pattern, r.name), r.match) << r.pattern << " vs " << r.name;
  }
}
