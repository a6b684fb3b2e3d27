/*
 * Holds the picture in atomic bytes and tells the renderer, through one flag and one hook, that it
 * has changed. video_poke stores a differing byte and calls video_changed, which calls the hook
 * just when the flag goes from clear to set; video_take_changed clears the flag and so arms the
 * hook again. The renderer must take the flag before it reads the cells, or a change made while it
 * draws could be lost.
 */
#include "platform/video/screen.h"

#include <array>
#include <atomic>

#include "platform/video/cp437.h"

namespace platform {

namespace {

struct Memory {
  Memory() {
    for (int i = 0; i < kScreenBytes; i += 2) {
      bytes[i].store(' ', std::memory_order_relaxed);
      bytes[i + 1].store(0x07, std::memory_order_relaxed);
    }
  }
  std::array<std::atomic<uint8_t>, kScreenBytes> bytes;
};

Memory& memory() {
  static Memory m;
  return m;
}

std::atomic<bool> changed{false};
std::atomic<VideoChangeHook> change_hook{nullptr};

}  // namespace

uint8_t video_peek(int offset) {
  if (offset < 0 || offset >= kScreenBytes) return 0;
  return memory().bytes[offset].load(std::memory_order_relaxed);
}

void video_poke(int offset, uint8_t value) {
  if (offset < 0 || offset >= kScreenBytes) return;
  auto& cell = memory().bytes[offset];
  // Writing the value already there wakes nobody.
  if (cell.load(std::memory_order_relaxed) == value) return;
  cell.store(value, std::memory_order_relaxed);
  video_changed();
}

int bios_video_mode() { return kVideoMode; }

void video_changed() {
  // exchange lets one caller alone see the step from false to true, so a burst of pokes calls the
  // hook once until the flag is taken.
  if (!changed.exchange(true, std::memory_order_acq_rel)) {
    VideoChangeHook hook = change_hook.load(std::memory_order_acquire);
    if (hook != nullptr) hook();
  }
}

void video_set_change_hook(VideoChangeHook hook) { change_hook.store(hook, std::memory_order_release); }

bool video_take_changed() { return changed.exchange(false, std::memory_order_acq_rel); }

void video_clear_memory() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    video_poke(i, ' ');
    video_poke(i + 1, 0x07);
  }
}

std::string screen_row_text(int row, bool trim) {
  std::string out;
  if (row < 1 || row > kScreenRows) return out;
  for (int c = 0; c < kScreenColumns; ++c) {
    out.push_back(static_cast<char>(video_peek((row - 1) * 160 + c * 2)));
  }
  if (trim) {
    while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  }
  return out;
}

std::string screen_row_utf8(int row, bool trim) {
  std::string out;
  for (char ch : screen_row_text(row, trim)) append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(ch)));
  return out;
}

int screen_attribute(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return 0;
  // Row 2, column 3 gives 160 + 4 + 1 = 165, the second byte of that cell.
  return video_peek((row - 1) * 160 + (column - 1) * 2 + 1);
}

}  // namespace platform

namespace platform {

namespace {
std::atomic<bool> bell{false};
}  // namespace

void video_bell() {
  // Set before the change is announced, so that the woken renderer finds it.
  bell.store(true, std::memory_order_release);
  video_changed();  // wakes the renderer even when no cell changed
}

bool video_take_bell() { return bell.exchange(false, std::memory_order_acq_rel); }

}  // namespace platform
