// The renderer drawing into a pseudo-terminal: what it sends is what a terminal would show.
#include "platform/video/curses_screen.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "video/screen_fixture.h"

// A pseudo-terminal whose far side is read all the time (as a terminal would), so that a large
// drawing never blocks; sent() returns what came since the last look.
class CursesScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    out_ = fdopen(slave_, "w");
    ASSERT_NE(out_, nullptr);
    reader_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
        arrived_.notify_all();
      }
    });
  }
  void TearDown() override {
    screen_.close();
    sent();
    if (out_ != nullptr) std::fclose(out_);  // the reader sees the end of the terminal
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
    ScreenTest::TearDown();
  }
  // What the renderer sent since the last look: a marker written after it shows where it ends.
  std::string sent() {
    static const std::string marker = "<<end of drawing>>";
    std::fflush(out_);
    EXPECT_EQ(write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    std::unique_lock lock(mutex_);
    // The generous limit only keeps a broken renderer from hanging the tests.
    arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return received_.find(marker) != std::string::npos; });
    const std::size_t at = received_.find(marker);
    if (at == std::string::npos) return "(no marker)";
    std::string out = received_.substr(0, at);
    received_.erase(0, at + marker.size());
    return out;
  }
  void open_screen() {
    ASSERT_TRUE(screen_.open(out_, nullptr, "xterm-256color"));
    screen_.draw(true);
    sent();
  }

  int master_ = -1, slave_ = -1;
  std::FILE* out_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
  platform::CursesScreen screen_;
};

TEST_F(CursesScreenTest, ShowsCp437AsUnicode) {
  open_screen();
  draw_box(2, 2, 3, 4, 7, 7, 0);
  write_at(10, 10, 7, "caf\x82 \xB0\xB1\xB2 \x01");
  screen_.draw(false);
  const std::string out = sent();
  for (const char* glyph : {"╔", "══", "╗", "║", "╚", "╝", "café", "░▒▓", "☺"}) {
    EXPECT_NE(out.find(glyph), std::string::npos) << glyph;
  }
}

TEST_F(CursesScreenTest, OnlyChangedCellsAreSent) {
  fill_pattern();
  open_screen();
  screen_.draw(false);
  EXPECT_LT(sent().size(), 16u) << "nothing changed, nothing (or only the cursor) to send";
  put_cell(12, 40, platform::screen_attribute(12, 40), '#');
  screen_.draw(false);
  const std::string out = sent();
  EXPECT_NE(out.find('#'), std::string::npos);
  EXPECT_LT(out.size(), 40u) << "one cell changed, but " << out.size() << " bytes were sent";
}

TEST_F(CursesScreenTest, AttributesBecomeColours) {
  open_screen();
  write_at(5, 5, make_attribute(14, 1), "Y");  // yellow on blue
  screen_.draw(false);
  const std::string out = sent();
  EXPECT_NE(out.find("44"), std::string::npos) << "no blue background in " << ::testing::PrintToString(out);
  EXPECT_NE(out.find('Y'), std::string::npos);
}

TEST_F(CursesScreenTest, SmallTerminalShowsTheTopLeft) {
  winsize size{};
  size.ws_row = 10;
  size.ws_col = 40;
  ioctl(master_, TIOCSWINSZ, &size);
  open_screen();
  write_at(20, 60, 7, "FAR");
  write_at(25, 80, 7, "Z");
  platform::con_gotoxy(70, 22);  // the cursor off the terminal too
  screen_.draw(false);
  std::string out = sent();
  EXPECT_EQ(out.find("FAR"), std::string::npos);
  EXPECT_EQ(out.find('Z'), std::string::npos);
  write_at(10, 40, 7, "N");  // the last cell that fits
  screen_.draw(false);
  out = sent();
  EXPECT_NE(out.find('N'), std::string::npos);
  // Back to full size: everything is drawn again.
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(master_, TIOCSWINSZ, &size);
  screen_.resize();
  screen_.draw(true);
  out = sent();
  EXPECT_NE(out.find("FAR"), std::string::npos);
  EXPECT_NE(out.find('Z'), std::string::npos);
}

TEST_F(CursesScreenTest, TerminalWithoutCursorAddressingIsRefused) {
  EXPECT_FALSE(screen_.open(out_, nullptr, "dumb"));
}

TEST_F(CursesScreenTest, PlainTextIsTheScreenDownToItsLastLine) {
  open_screen();
  write_at(4, 1, 7, "Pelicove Execution Aborted!");
  write_at(6, 3, 7, "\xC9\xCD");
  EXPECT_EQ(screen_.plain_text(), "\r\n\r\n\r\nPelicove Execution Aborted!\r\n\r\n  ╔═\r\n");
}
