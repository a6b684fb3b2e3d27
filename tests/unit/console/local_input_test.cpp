/*
 * Drives the operator's line input and the local shell with scripted keys, a fake clock and a
 * screen that can be read back. Keys are scheduled on the clock and arrive while
 * operator_line_input waits; the tests then check the returned text, the echo on the screen and
 * the cursor. LocalShell builds on the same fixture and replaces the program runner, so that
 * fake_shell records what a shell would have found. The last test starts a real script instead.
 */
#include "console/local_input.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

#include "modem/session_io.h"
#include "platform/clock/stop_signal.h"
#include "platform/video/terminal_program.h"
#include "video/screen_fixture.h"

namespace {

constexpr int kAltC = platform::kExtendedKey | 0x2E;
constexpr int kF1 = platform::kExtendedKey | 0x3B;

}  // namespace

class OperatorLineInput : public ScreenTest {
 protected:
  // Types the keys one after another, 150 ms apart, while the input waits for them. A last Enter
  // an hour later ends an input that the keys did not end, and is noticed.
  void type(std::initializer_list<int> keys) {
    int64_t at = 150;
    for (int key : keys) {
      clock_.after(at, [key] { platform::push_key(key); });
      at += 150;
    }
    clock_.after(3600000, [this] {
      ran_past_keys_ = true;
      platform::push_key(13);
    });
  }
  // Returns the line that the scripted keys produce. The keys are queued first because
  // operator_line_input does not return until the line ends. The size must stay below the 100
  // bytes of the buffer, which also has to hold the terminator.
  std::string input(int size, std::initializer_list<int> keys) {
    type(keys);
    char buffer[100] = {};
    operator_line_input(size, buffer);
    EXPECT_FALSE(ran_past_keys_) << "the input did not end on the keys given";
    return buffer;
  }
  bool ran_past_keys_ = false;
};

TEST_F(OperatorLineInput, KeySequences) {
  struct Case {
    int size;
    std::initializer_list<int> keys;
    const char* result;
  };
  // Once the line is full, a further character replaces the last one. With size 12, the b of
  // "1234567890abc" takes the twelfth place and c then replaces it, giving "1234567890ac".
  // Backspace on a full line erases that last character, so a, b, c, Backspace, d gives "abd" with
  // size 3.
  const Case cases[] = {
      {12, {'A', 'B', 'C', 8, 8, 13}, "A"},
      {1, {'Y', 'N', 13}, "N"},
      {1, {8, 13}, ""},
      {1, {'Y', 8, 13}, ""},
      {12, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'a', 'b', 'c', 13}, "1234567890ac"},
      {12, {8, 8, 'x', 13}, "x"},
      {12, {'a', '~', 9, 27, 0xE9, '}', ' ', 13}, "a} "},  // outside 0x20 to 0x7D: ignored
      {12, {'a', 'b', 0x7F, 'c', 13}, "ac"},              // DEL erases as Backspace does
      {3, {'a', 'b', 'c', 0x7F, 'd', 13}, "abd"},
      {12, {kF1, 'q', 13}, "q"},                                  // other extended keys: ignored
      {3, {'a', 'b', 'c', 8, 'd', 13}, "abd"},                    // Backspace on a full line
      {3, {'a', 'b', 'c', 8, 8, 'x', 13}, "ax"},
      {12, {13}, ""},
  };
  for (const Case& c : cases) {
    // The echo starts at the cursor, so each case begins from the same cell.
    platform::con_gotoxy(1, 5);
    EXPECT_EQ(input(c.size, c.keys), c.result) << "size " << c.size;
  }
}

TEST_F(OperatorLineInput, EchoesAtTheCursorWithoutALineEnd) {
  write_at(3, 1, 7, "Continue? ");
  platform::con_gotoxy(11, 3);
  EXPECT_EQ(input(12, {'A', 'B', 'C', 8, 8, 13}), "A");
  EXPECT_EQ(row(3), "Continue? A");
  // The prompt takes columns 1 to 10, so A stands in column 11 and the cursor after it. Enter must
  // not move it to the next row.
  EXPECT_EQ(platform::con_wherex(), 12);
  EXPECT_EQ(platform::con_wherey(), 3);
}

TEST_F(OperatorLineInput, AFullLineKeepsOverwritingItsLastCell) {
  platform::con_gotoxy(5, 2);
  // The twelve cells are columns 5 to 16; l lands in column 16 and m replaces it there.
  EXPECT_EQ(input(12, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 13}), "abcdefghijkm");
  EXPECT_EQ(row(2), "    abcdefghijkm");
  EXPECT_EQ(platform::con_wherex(), 16);  // on the twelfth cell
}

TEST_F(OperatorLineInput, OneKeyAnswerReplacesItself) {
  platform::con_gotoxy(20, 9);
  EXPECT_EQ(input(1, {'Y', 'N', 13}), "N");
  EXPECT_EQ(row(9), std::string(19, ' ') + "N");
  // The cursor stays on the only cell instead of moving past it, which is how N comes to replace
  // Y.
  EXPECT_EQ(platform::con_wherex(), 20);
}

TEST_F(OperatorLineInput, BackspaceBlanksTheCell) {
  platform::con_gotoxy(1, 4);
  EXPECT_EQ(input(12, {'x', 'y', 8, 13}), "x");
  EXPECT_EQ(row(4), "x");
  EXPECT_EQ(platform::con_wherex(), 2);
}

TEST_F(OperatorLineInput, KeysAlreadyWaitingAreRead) {
  // Written as int{'o'} because a braced list in a range for needs one element type, and 13 is an
  // int.
  for (int key : {int{'o'}, int{'k'}, 13}) platform::push_key(key);
  char buffer[4] = {};
  operator_line_input(3, buffer);
  EXPECT_STREQ(buffer, "ok");
}

TEST_F(OperatorLineInput, AStopSignalEndsTheWait) {
  // Both console line inputs of a local logon give up when the host is asked to stop.
  for (int plain = 0; plain < 2; ++plain) {
    // The request from the first round is still set and would end the second input before its key
    // arrives.
    platform::clear_stop_request();
    clock_.after(150, [] { platform::push_key('a'); });
    clock_.after(2000, [] { platform::request_stop(); });
    const int64_t start = clock_.monotonic_ms();
    char buffer[10] = {};
    if (plain == 1) {
      input_local_line(9, buffer, 1);
    } else {
      operator_line_input(9, buffer);
    }
    // What was typed before the stop is kept and terminated.
    EXPECT_STREQ(buffer, "a");
    // The stop comes at 2000 ms, so the input has about a second to notice it.
    EXPECT_LT(clock_.monotonic_ms() - start, 3100) << plain;
  }
  // The request is global and would otherwise end inputs in later tests.
  platform::clear_stop_request();
}

TEST_F(OperatorLineInput, NoRoomMeansNoInput) {
  char buffer[1] = {'x'};
  operator_line_input(0, buffer);
  // The terminator is written even for size 0, so a buffer that is passed needs at least one byte.
  EXPECT_EQ(buffer[0], '\0');
  // Nothing to compare here; it is enough that a null buffer does not crash.
  operator_line_input(5, nullptr);
}

namespace {

// What the local shell's program saw: the screen's first row and PROMPT.
std::string seen_row1, seen_prompt, seen_program;
bool seen_blank_rest = false;

// Runs in place of the shell, at the moment when screen and environment are set up for it, and
// keeps what it finds for the test to check afterwards.
int fake_shell(const char* program) {
  seen_program = program;
  seen_row1 = platform::screen_row_text(1);
  seen_blank_rest = true;
  for (int r = 2; r <= platform::kScreenRows; ++r) {
    if (!platform::screen_row_text(r).empty()) seen_blank_rest = false;
  }
  const char* prompt = std::getenv("PROMPT");
  seen_prompt = prompt != nullptr ? prompt : "(unset)";
  return 0;
}

}  // namespace

class LocalShell : public OperatorLineInput {
 protected:
  // PROMPT and SHELL belong to the whole test process, so their values are saved here and put back
  // in TearDown. They are copied into strings because a later setenv may invalidate the pointer
  // from getenv, and the flags tell an unset variable from an empty one.
  void SetUp() override {
    OperatorLineInput::SetUp();
    platform::set_program_runner(fake_shell);
    const char* p = std::getenv("PROMPT");
    had_prompt_ = p != nullptr;
    if (had_prompt_) old_prompt_ = p;
    const char* s = std::getenv("SHELL");
    had_shell_ = s != nullptr;
    if (had_shell_) old_shell_ = s;
    seen_row1.clear();
    seen_prompt.clear();
  }
  void TearDown() override {
    platform::set_program_runner(nullptr);
    if (had_prompt_) setenv("PROMPT", old_prompt_.c_str(), 1);
    else unsetenv("PROMPT");
    if (had_shell_) setenv("SHELL", old_shell_.c_str(), 1);
    else unsetenv("SHELL");
    OperatorLineInput::TearDown();
  }
  bool had_prompt_ = false, had_shell_ = false;
  std::string old_prompt_, old_shell_;
};

TEST_F(LocalShell, BlankScreenWithTheWayBackAndPromptSet) {
  setenv("SHELL", "/bin/dash", 1);
  // A screen full of distinct content, so that any cell not restored shows up in the snapshot
  // comparison.
  fill_pattern();
  platform::con_gotoxy(9, 7);
  platform::con_textattr(0x1E);
  const std::string screen = snapshot();
  local_dos_shell();
  EXPECT_EQ(seen_program, "/bin/dash");
  EXPECT_EQ(seen_row1, "Type EXIT to return to program . . .");
  EXPECT_TRUE(seen_blank_rest);
  EXPECT_EQ(seen_prompt, "$P$$");
  // Back exactly as it was.
  EXPECT_EQ(snapshot(), screen);
  EXPECT_EQ(platform::con_wherex(), 9);
  EXPECT_EQ(platform::con_wherey(), 7);
  EXPECT_EQ(platform::con_gettextinfo().attribute, 0x1E);
  EXPECT_EQ(window_top, -1);
}

TEST_F(LocalShell, PromptComesBackInUpperCaseOrNotAtAll) {
  setenv("PROMPT", "$p$g", 1);
  local_dos_shell();
  EXPECT_STREQ(std::getenv("PROMPT"), "$P$G");
  EXPECT_STREQ(saved_prompt_setting, "PROMPT=$P$G");
  unsetenv("PROMPT");
  local_dos_shell();
  // A variable that was unset before must be unset again, not left empty or with the shell's
  // value.
  EXPECT_EQ(std::getenv("PROMPT"), nullptr);
  // At most 20 characters of the old value are kept.
  setenv("PROMPT", "abcdefghijklmnopqrstuvwxyz", 1);
  local_dos_shell();
  EXPECT_STREQ(std::getenv("PROMPT"), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(LocalShell, WithoutShellTheSystemShellRuns) {
  unsetenv("SHELL");
  local_dos_shell();
  EXPECT_EQ(seen_program, "/bin/sh");
}

TEST_F(LocalShell, AltCAtAPromptOpensTheShellAndTheAnswerGoesOn) {
  write_at(10, 1, 7, "Continue? ");
  platform::con_gotoxy(11, 10);
  const std::string screen = snapshot();
  // With room for one character, the answer shows that Alt+C takes no place in the line.
  EXPECT_EQ(input(1, {kAltC, 'n', 13}), "n");
  EXPECT_EQ(seen_row1, "Type EXIT to return to program . . .");
  EXPECT_EQ(row(10), "Continue? n");
  std::string expected = screen;
  // A row is 160 bytes, two per cell with the character first. Row 10, column 11 is therefore at 9
  // * 160 + 10 * 2 = 1460, and that byte is the only one allowed to differ.
  expected[9 * 160 + 10 * 2] = 'n';
  EXPECT_EQ(snapshot(), expected);
}

TEST(RealTerminalProgram, RunsAProgramAndReportsItsStatus) {
  // Must be a writable array, since mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/pelicove_shell_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string script = std::string(dir) + "/shell.sh";
  const std::string out = std::string(dir) + "/seen";
  {
    // The inner block closes the stream, so the script is completely written before it is run.
    std::ofstream f(script);
    f << "#!/bin/sh\necho \"$PROMPT\" > " << out << "\nexit 3\n";
  }
  chmod(script.c_str(), 0755);
  setenv("PROMPT", "$P$$", 1);
  // The script exits with 3, which cannot be mistaken for plain success or for the -1 of a program
  // that does not start.
  EXPECT_EQ(platform::run_in_real_terminal(script.c_str()), 3);
  unsetenv("PROMPT");
  std::ifstream seen(out);
  std::string line;
  std::getline(seen, line);
  EXPECT_EQ(line, "$P$$");
  EXPECT_EQ(platform::run_in_real_terminal((std::string(dir) + "/missing").c_str()), -1);
  std::remove(out.c_str());
  std::remove(script.c_str());
  // rmdir only removes an empty directory, so both files have to go first.
  rmdir(dir);
}
