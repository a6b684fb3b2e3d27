// A blank local screen for each test: screen memory cleared, console layer and window stack back
// to their start, no keys waiting, console text kept off standard output, a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/text_windows.h"
#include "platform/clock/clock.h"
#include "platform/video/conio.h"
#include "platform/video/keyboard.h"
#include "platform/video/screen.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_clock(&clock_);
    platform::con_set_plain_output(nullptr);
    while (window_top >= 0) close_window();
    text_screen_init();
    platform::con_reset();
    platform::video_clear_memory();
    platform::clear_keys();
  }
  void TearDown() override {
    while (window_top >= 0) close_window();
    platform::clear_keys();
    platform::con_set_plain_output(stdout);
    platform::set_clock(nullptr);
  }

  // Row r as text, trailing blanks dropped.
  static std::string row(int r) { return platform::screen_row_text(r); }
  // The character and attribute of one cell.
  static int char_at(int r, int c) { return platform::video_peek((r - 1) * 160 + (c - 1) * 2); }
  static int attr_at(int r, int c) { return platform::screen_attribute(r, c); }
  // The whole screen memory, for before/after comparisons.
  static std::string snapshot() {
    std::string out;
    for (int i = 0; i < platform::kScreenBytes; ++i) out.push_back(static_cast<char>(platform::video_peek(i)));
    return out;
  }
  // Fills the screen with a pattern that no drawing produces by chance.
  static void fill_pattern() {
    for (int r = 1; r <= platform::kScreenRows; ++r) {
      for (int c = 1; c <= platform::kScreenColumns; ++c) {
        const int off = (r - 1) * 160 + (c - 1) * 2;
        platform::video_poke(off, static_cast<uint8_t>('A' + (r * 7 + c) % 26));
        platform::video_poke(off + 1, static_cast<uint8_t>((r + c) % 127 + 1));
      }
    }
  }

  platform::FakeClock clock_;
};
