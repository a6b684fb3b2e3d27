// The text screen's memory: 80 x 25 cells of two bytes each, the CP437 character and then its
// attribute (background * 16 + foreground); the cell at row r, column c (from 1) lies at byte
// (r - 1) * 160 + (c - 1) * 2. The foreground writes it; the renderer reads it from its own thread,
// so every byte is an atomic and every change wakes the renderer (at most once per drawing).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kScreenBytes = kScreenRows * kScreenColumns * 2;
// The BIOS video mode: 3, colour text 80 x 25.
constexpr int kVideoMode = 3;

// The byte at an offset; 0 outside the screen.
uint8_t video_peek(int offset);
// Stores a byte; writes outside the screen are dropped.
void video_poke(int offset, uint8_t value);
// The BIOS video mode byte (0040:0049).
int bios_video_mode();

// Marks the screen as changed (the console layer calls it when the cursor moves).
void video_changed();
// Called once whenever the screen changes after the renderer last took its copy. Null: nobody.
using VideoChangeHook = void (*)();
void video_set_change_hook(VideoChangeHook hook);
// True when a change has happened since the last call; clears the mark. For the renderer.
bool video_take_changed();

// Fills the screen with blanks in attribute 7 (light grey on black).
void video_clear_memory();
// Row r (from 1) as its 80 CP437 characters, or the characters turned into UTF-8; rows outside
// the screen give "". trim drops trailing blanks.
std::string screen_row_text(int row, bool trim = true);
std::string screen_row_utf8(int row, bool trim = true);
// The attribute byte of a cell; 0 outside the screen.
int screen_attribute(int row, int column);

}  // namespace platform

namespace platform {

// Rings the terminal's bell at the next drawing (the console layer's BEL).
void video_bell();
// True when the bell was rung since the last call; clears it. For the renderer.
bool video_take_bell();

}  // namespace platform
