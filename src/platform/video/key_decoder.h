// Turns the bytes a terminal sends for its keys into the PC keyboard's codes.
//
// A pure state machine: it is fed bytes as they arrive (add) and told when no byte has come for a
// while (idle), and it knows nothing of clocks, files or terminals. The keys it decodes are codes
// as push_key takes them: 0 to 255 for an ordinary key, kExtendedKey | scan code for an extended
// key.
//
// What it understands:
// - Enter (CR, and LF) is 13; Backspace (DEL or BS) is 8; Tab 9; other control bytes pass as they
//   are (Ctrl-L is 12).
// - ESC on its own is 27, told from the start of a sequence by a pause of kEscapeDelayMs with
//   nothing after it.
// - Alt with a letter or digit (ESC and the key, as xterm, tmux and the Linux console send it): the
//   extended key with that key's scan code (Alt-C 0x2E).
// - Function keys F1 to F12, with Shift, Ctrl or Alt, in the forms of xterm (ESC O P, ESC [ 15 ~,
//   ESC [ 1 ; 2 P), rxvt and the older VT220 (ESC [ 11 ~) and the Linux console (ESC [ [ A).
// - Cursor keys, Home, End, Insert, Delete, Page Up and Page Down in their CSI and SS3 forms, with
//   Ctrl and Alt where the PC has codes for them; the keypad in application mode.
// - UTF-8 characters that code page 437 has (é is 0x82); others are dropped.
// Sequences it does not know are read to their end and dropped, never shown as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class KeyDecoder {
 public:
  static constexpr int kEscapeDelayMs = 100;
  static constexpr std::size_t kMaxSequence = 32;

  // One byte from the terminal.
  void add(uint8_t byte);
  // No byte has come for ms milliseconds. When a sequence is waiting and ms reaches
  // kEscapeDelayMs, it is given up: a lone ESC becomes 27, ESC O becomes Alt-O, ESC [ becomes 27
  // and '[', anything longer is dropped.
  void idle(int ms);
  // True while the start of a sequence waits for more bytes.
  bool pending() const { return !sequence_.empty(); }
  // The keys decoded since the last call.
  std::vector<int> take();

 private:
  void start(uint8_t byte);
  void after_escape(uint8_t byte);
  void in_csi(uint8_t byte);
  void in_ss3(uint8_t byte);
  void in_utf8(uint8_t byte);
  void finish_csi();
  void finish_ss3(uint8_t final_byte);
  void emit(int code) { keys_.push_back(code); }

  std::string sequence_;  // the bytes of the unfinished sequence
  int utf8_needed_ = 0;   // continuation bytes still to come
  bool overlong_ = false;  // a CSI sequence too long to be a key, read to its end
  std::vector<int> keys_;
};

// The scan code of a key pressed with Alt (letters either case, digits), or -1.
int alt_scan_code(uint8_t key);

}  // namespace platform
