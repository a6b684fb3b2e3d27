#include "mail/message_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"

namespace {

class MessageLines : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(lines_, 0, sizeof lines_);
    for (int i = 0; i < 20; ++i) std::snprintf(lines_[i], sizeof lines_[i], "line %d", i + 1);
  }
  char lines_[20][85];
};

TEST_F(MessageLines, RemoveMovesTheRestUp) {
  EXPECT_EQ(remove_message_line(lines_, 2, 0), 1);
  EXPECT_STREQ(lines_[0], "line 2");
  EXPECT_STREQ(lines_[1], "line 3");
  EXPECT_STREQ(lines_[2], "");
  EXPECT_STREQ(lines_[3], "line 4");  // behind last: untouched
}

TEST_F(MessageLines, RemoveTheOnlyLineLeavesNone) {
  EXPECT_EQ(remove_message_line(lines_, 0, 0), -1);
  EXPECT_STREQ(lines_[0], "");
}

TEST_F(MessageLines, RemoveOutsideTheMessageChangesNothing) {
  EXPECT_EQ(remove_message_line(lines_, 2, 3), 2);
  EXPECT_EQ(remove_message_line(lines_, 2, -1), 2);
  EXPECT_STREQ(lines_[2], "line 3");
}

TEST_F(MessageLines, AddPutsTheLineAfterTheOneNamed) {
  EXPECT_EQ(add_message_line(lines_, 2, 0, "new"), 3);
  EXPECT_STREQ(lines_[0], "line 1");
  EXPECT_STREQ(lines_[1], "new");
  EXPECT_STREQ(lines_[2], "line 2");
  EXPECT_STREQ(lines_[3], "line 3");
  EXPECT_EQ(add_message_line(lines_, 3, 3, "end"), 4);
  EXPECT_STREQ(lines_[4], "end");
}

TEST_F(MessageLines, AddIsRefusedAtTwentyLinesAndCutsLongText) {
  EXPECT_EQ(add_message_line(lines_, 19, 5, "x"), 19);
  EXPECT_STREQ(lines_[6], "line 7");
  const std::string long_text(80, 'k');
  EXPECT_EQ(add_message_line(lines_, 0, 0, long_text.c_str()), 1);
  EXPECT_EQ(std::strlen(lines_[1]), 70u);
}

TEST(ParseLineNumber, TakesTheLeadingDigits) {
  EXPECT_EQ(parse_line_number("7"), 7);
  EXPECT_EQ(parse_line_number("12"), 12);
  EXPECT_EQ(parse_line_number("3x"), 3);
  EXPECT_EQ(parse_line_number(""), 0);
  EXPECT_EQ(parse_line_number("-1"), 0);
  EXPECT_EQ(parse_line_number(" 5"), 0);
}

struct ReplaceCase {
  std::string line;
  const char* search;
  const char* replacement;
  ReplaceResult result;
  std::string after;
};

TEST(ReplaceInLine, Cases) {
  const std::string a64(64, 'a');
  const ReplaceCase cases[] = {
      {"the cat sat", "cat", "dog", ReplaceResult::replaced, "the dog sat"},
      {"cat cat", "cat", "dog", ReplaceResult::replaced, "dog cat"},
      {"The Cat", "cat", "dog", ReplaceResult::not_found, "The Cat"},
      // Search text at column 65 and a 10-character replacement: 69 characters, rest dropped.
      {a64 + "XYZ end", "XYZ", "0123456789", ReplaceResult::replaced_cut, a64 + "01234"},
      // Below 69 the text after is kept, and the whole is cut to 70.
      {std::string(50, 'b') + "X" + std::string(19, 'c'), "X", "0123456789", ReplaceResult::replaced,
       std::string(50, 'b') + "0123456789" + std::string(10, 'c')},
  };
  for (const ReplaceCase& c : cases) {
    char line[85] = {};
    std::memcpy(line, c.line.data(), c.line.size());
    EXPECT_EQ(replace_in_line(line, c.search, c.replacement), c.result) << c.line;
    EXPECT_EQ(std::string(line), c.after) << c.line;
  }
}

class Recipient : public ::testing::Test {
 protected:
  void SetUp() override {
    init_tables(0);
    add("MARY", "JONES", 0);
    add("JOHN", "SMITH", 1);
    add("MARY", "MARY", 2);
    add("ANNE-MARIE", "DUVAL", 3);
    add("ABCDEFGHIJKLMNO", "LONG", 4);
    add("John", "Smith", 5);
    settings.user_count = 6;
  }
  void add(const char* first, const char* last, int i) {
    UserAccount& u = settings.users[static_cast<std::size_t>(i)];
    copy_text(u.first_name, first);
    copy_text(u.last_name, last);
    build_mailbox_name(u);
  }
  int find(const char* answer) { return match_recipient(answer, first_, last_); }
  char first_[16];
  char last_[31];
};

TEST_F(Recipient, Lookup) {
  EXPECT_EQ(find("mary jones"), 0);
  EXPECT_EQ(find("  Mary,Jones extra words"), 0);
  EXPECT_EQ(find("MARY"), 2);  // one word is both names
  EXPECT_STREQ(first_, "MARY");
  EXPECT_STREQ(last_, "MARY");
  EXPECT_EQ(find("john smith"), 5);  // the last of two equal accounts
  EXPECT_EQ(find("anne-marie duval"), -1);  // the hyphen separates words
  EXPECT_EQ(find("nobody here"), -1);
  EXPECT_EQ(find(""), -2);
  EXPECT_EQ(find(" ,;- "), -2);
}

TEST_F(Recipient, LongWordsMatchNothingAndStayInTheirFields) {
  // 16 characters whose first 15 are an account's first name.
  EXPECT_EQ(find("ABCDEFGHIJKLMNOP LONG"), -1);
  EXPECT_EQ(std::strlen(first_), 15u);
  EXPECT_EQ(find("ABCDEFGHIJKLMNO LONG"), 4);
  const std::string huge = "MARY " + std::string(43, 'J');
  EXPECT_EQ(find(huge.c_str()), -1);
  EXPECT_EQ(std::strlen(last_), 30u);
}

}  // namespace
