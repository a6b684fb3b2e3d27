/*
 * Checks how typed characters become wrapped lines, first with the word wrap alone and then with
 * the whole editor in message and chat mode. Characters are fed one at a time, and the returned
 * step says whether to keep typing, open the next line with start_line, or stop. start_line has to
 * run before the first character and again after each finished line; the prompt and any carried
 * word are on the screen once it has run. The line buffers hold the text, while the recording sink
 * keeps what the caller was sent and what the local screen shows, so a test can compare them.
 */
#include "editor/line_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "recording_sink.h"

namespace {

struct WrapCase {
  const char* name;
  std::string line;
  std::string kept;
  std::string moved;
};

// GoogleTest finds this overload by the type's namespace and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

class WrapLastWord : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapLastWord, MovesTheUnfinishedWord) {
  const WrapCase& c = GetParam();
  char line[85] = {};
  char next[85] = {};
  std::memcpy(line, c.line.data(), c.line.size());
  const int moved = wrap_last_word(line, next);
  // Comparing a char array with a std::string stops at the first zero byte, so this also proves
  // that the line was ended where the moved word began.
  EXPECT_EQ(line, c.kept);
  EXPECT_EQ(next, c.moved);
  EXPECT_EQ(moved, static_cast<int>(c.moved.size()));
}

// The search covers the last 20 characters of the text actually present, not fixed columns. With
// 70 characters that is positions 51 to 70; in the chat case, with 75, it is 56 to 75, and the
// blank at 59 is found.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapLastWord,
    ::testing::Values(
        // A blank at position 66: the line keeps it, the 4 characters behind it move.
        WrapCase{"blank", repeat('a', 65) + " bcde", repeat('a', 65) + " ", "bcde"},
        // Punctuation breaks too and stays at the end of the line.
        WrapCase{"comma", repeat('a', 60) + ",bcdefghi", repeat('a', 60) + ",", "bcdefghi"},
        WrapCase{"hyphen", repeat('a', 60) + "-bcdefghi", repeat('a', 60) + "-", "bcdefghi"},
        // An apostrophe is part of the word.
        WrapCase{"apostrophe", repeat('a', 64) + " don't", repeat('a', 64) + " ", "don't"},
        // The last character is the break: nothing moves.
        WrapCase{"break last", repeat('a', 69) + " ", repeat('a', 69) + " ", ""},
        // The break at position 50 lies outside the last 20: cut hard.
        WrapCase{"hard cut", repeat('a', 49) + " " + repeat('b', 20), repeat('a', 49) + " " + repeat('b', 20), ""},
        // Position 51 is still searched.
        WrapCase{"edge", repeat('a', 50) + " " + repeat('b', 19), repeat('a', 50) + " ", repeat('b', 19)},
        // A chat line of 75 whose last word starts at column 60.
        WrapCase{"chat", repeat('a', 58) + " " + repeat('w', 16), repeat('a', 58) + " ", repeat('w', 16)}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "break last"
      // becomes "break_last".
      std::string n = info.param.name;
      for (char& ch : n) if (ch == ' ') ch = '_';
      return n;
    });

class MessageEditor : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(lines_, 0, sizeof lines_); }
  // Plays the part of the editor's caller: it opens a new line after each line_done and stops at
  // finished, leaving the rest of the text unfed. The result is the step of the last character
  // fed.
  EditorStep type(const std::string& text) {
    EditorStep step = EditorStep::typing;
    for (char c : text) {
      // The cast keeps characters above 127 from arriving as negative numbers where char is
      // signed.
      step = editor_.feed(static_cast<unsigned char>(c));
      if (step == EditorStep::line_done) editor_.start_line();
      if (step == EditorStep::finished) break;
    }
    return step;
  }
  char lines_[20][85];
  RecordingSink sink_;
  // Members are built in the order they are declared, so the sink and the lines must stand before
  // the editor that is given them.
  LineEditor editor_{sink_, lines_, 20, 70, EditorMode::message};
};

TEST_F(MessageEditor, WrapsAtSeventyAndCarriesTheWord) {
  editor_.start_line();
  const std::string sentence = repeat('a', 65) + " bcdefghij";  // 75 characters, blank at 66
  type(sentence);
  EXPECT_EQ(std::string(lines_[0]), repeat('a', 65) + " ");
  EXPECT_EQ(std::string(lines_[1]), "bcdefghij");
  EXPECT_EQ(editor_.current_line(), 1);
  // The caller saw the first 70 characters, four erased, the line end, the next prompt with the
  // carried word, and the rest typed behind it.
  const std::string expected = " 1[" + repeat('a', 65) + " bcde" + "\b \b\b \b\b \b\b \b" + "\r\n" +
                               " 2[bcde" + "fghij";
  EXPECT_EQ(sink_.remote, expected);
  ASSERT_EQ(sink_.local_lines.size(), 1u);
  // The local screen's line is compared without the blank that lines_[0] keeps at its end.
  EXPECT_EQ(sink_.local_lines[0], repeat('a', 65));
  EXPECT_EQ(sink_.shown(), "bcdefghij");
}

TEST_F(MessageEditor, HardCutWhenNoBreakInTheLastTwenty) {
  editor_.start_line();
  type(repeat('x', 75));
  EXPECT_EQ(std::string(lines_[0]), repeat('x', 70));
  EXPECT_EQ(std::string(lines_[1]), repeat('x', 5));
}

TEST_F(MessageEditor, EmptyFirstLineGivesUp) {
  editor_.start_line();
  EXPECT_EQ(type("\r"), EditorStep::finished);
  // -1 marks an entry without any text, because 0 would mean that the first line was used.
  EXPECT_EQ(editor_.result(), -1);
}

TEST_F(MessageEditor, EmptyLineEndsWithTheLineBefore) {
  editor_.start_line();
  EXPECT_EQ(type("one\rtwo\r\r"), EditorStep::finished);
  EXPECT_EQ(editor_.result(), 1);
  EXPECT_STREQ(lines_[0], "one");
  EXPECT_STREQ(lines_[1], "two");
  EXPECT_EQ(sink_.remote, " 1[one\r\n 2[two\r\n 3[\r\n");
}

TEST_F(MessageEditor, BackspaceErasesOnBothScreens) {
  editor_.start_line();
  type("ab\b");
  EXPECT_STREQ(lines_[0], "a");
  EXPECT_EQ(sink_.remote, " 1[ab\b \b");
  EXPECT_EQ(sink_.shown(), "a");
  EXPECT_EQ(sink_.cursor, 1);
}

// A blank followed by a backspace leaves the caller's cursor where it was, so the prompt is not
// eaten away.
TEST_F(MessageEditor, BackspaceAtFirstColumnSendsBlankAndBackspaceOnly) {
  editor_.start_line();
  type("\b");
  EXPECT_STREQ(lines_[0], "");
  EXPECT_EQ(sink_.remote, " 1[ \b");
  EXPECT_EQ(sink_.cursor, 0);
  type("z");
  EXPECT_STREQ(lines_[0], "z");
}

TEST_F(MessageEditor, ControlAndHighCharactersAreIgnored) {
  editor_.start_line();
  // 10 is among them, so a line feed sent after a carriage return does not count as a second
  // Enter.
  for (int c : {1, 9, 10, 27, 200, 255}) editor_.feed(c);
  type("ok");
  EXPECT_STREQ(lines_[0], "ok");
  EXPECT_EQ(sink_.remote, " 1[ok");
}

TEST_F(MessageEditor, DelErasesAsBackspaceDoes) {
  editor_.start_line();
  // A hex escape takes in every hex digit that follows it. The "!" ends it here, where a letter
  // from a to f would have become part of it.
  type("okx\x7f!");
  EXPECT_STREQ(lines_[0], "ok!");
  EXPECT_EQ(sink_.remote, " 1[okx\b \b!");
  editor_.feed(0x7F);
  editor_.feed(0x7F);
  editor_.feed(0x7F);
  // The first three erase "!", "k" and "o"; this fourth one finds the line empty and sends only a
  // blank and a backspace.
  editor_.feed(0x7F);
  EXPECT_STREQ(lines_[0], "");
  EXPECT_EQ(sink_.remote, " 1[okx\b \b!\b \b\b \b\b \b \b");
}

// No line follows the twentieth, so a full line cannot wrap. The cursor stays on column 69,
// counted from 0, and each further character replaces the one there: "\b" steps back onto it and
// "Z" takes its place.
TEST_F(MessageEditor, LineTwentyOverwritesItsLastColumn) {
  editor_.start_line();
  for (int i = 0; i < 19; ++i) type("l\r");
  EXPECT_EQ(editor_.current_line(), 19);
  // Drops the output of the first 19 lines and the prompt of the twentieth, so that the comparison
  // below covers this line alone.
  sink_.remote.clear();
  type(repeat('y', 70));
  EXPECT_EQ(sink_.cursor, 69);
  type("Z");
  EXPECT_EQ(std::string(lines_[19]), repeat('y', 69) + "Z");
  EXPECT_EQ(sink_.remote, repeat('y', 70) + "\bZ");
  EXPECT_EQ(sink_.shown(), repeat('y', 69) + "Z");
  // Backspace clears the 70th character; the next one goes there.
  type("\b");
  EXPECT_EQ(std::string(lines_[19]), repeat('y', 69));
  type("Q");
  EXPECT_EQ(std::string(lines_[19]), repeat('y', 69) + "Q");
  EXPECT_EQ(type("\r"), EditorStep::finished);
  EXPECT_EQ(editor_.result(), 19);
}

TEST_F(MessageEditor, LineTwentyEndsTheEntryWithCarriageReturn) {
  editor_.start_line();
  for (int i = 0; i < 19; ++i) type("l\r");
  EXPECT_EQ(type("last\r"), EditorStep::finished);
  EXPECT_EQ(editor_.result(), 19);
}

class ChatEditor : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(lines_, 0, sizeof lines_); }
  void type(const std::string& text) {
    for (char c : text) {
      // Unlike the message fixture's helper, this one does not look for finished.
      if (editor_.feed(static_cast<unsigned char>(c)) == EditorStep::line_done) editor_.start_line();
    }
  }
  char lines_[2][85];
  RecordingSink sink_;
  LineEditor editor_{sink_, lines_, 2, 75, EditorMode::chat};
};

// Enter clears and reuses buffer 0, and buffer 1 stays empty; only a wrap moves on to the other
// buffer.
TEST_F(ChatEditor, NoPromptsAndEnterReusesTheLine) {
  editor_.start_line();
  type("hello\rthere");
  EXPECT_EQ(sink_.remote, "hello\r\nthere");
  EXPECT_STREQ(lines_[0], "there");
  EXPECT_STREQ(lines_[1], "");
}

TEST_F(ChatEditor, WrapsAtSeventyFiveIntoTheOtherBuffer) {
  editor_.start_line();
  type(repeat('a', 59) + " " + repeat('w', 15) + "xyz");
  EXPECT_EQ(std::string(lines_[0]), repeat('a', 59) + " ");
  EXPECT_EQ(std::string(lines_[1]), repeat('w', 15) + "xyz");
  std::string erase;
  for (int i = 0; i < 15; ++i) erase += "\b \b";
  EXPECT_EQ(sink_.remote, repeat('a', 59) + " " + repeat('w', 15) + erase + "\r\n" + repeat('w', 15) + "xyz");
  // The buffers keep alternating.
  type(repeat('b', 75 - 18));
  EXPECT_EQ(std::string(lines_[1]), repeat('w', 15) + "xyz" + repeat('b', 57));
  EXPECT_STREQ(lines_[0], "");
}

}  // namespace
