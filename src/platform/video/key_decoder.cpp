#include "platform/video/key_decoder.h"

#include <cstdlib>

#include "platform/video/cp437.h"
#include "platform/video/keyboard.h"

namespace platform {

namespace {

constexpr uint8_t kEsc = 0x1B;

// Scan codes of the PC keyboard.
constexpr int kF1 = 0x3B;        // F1 to F10: 0x3B to 0x44
constexpr int kShiftF1 = 0x54;   // 0x54 to 0x5D
constexpr int kCtrlF1 = 0x5E;    // 0x5E to 0x67
constexpr int kAltF1 = 0x68;     // 0x68 to 0x71
constexpr int kF11 = 0x85, kF12 = 0x86;
constexpr int kShiftF11 = 0x87, kCtrlF11 = 0x89, kAltF11 = 0x8B;  // F12 one above each
constexpr int kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F;
constexpr int kDown = 0x50, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53;
constexpr int kShiftTab = 0x0F;

// Modifier bits as xterm numbers them (parameter - 1).
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4;

int extended(int scan) { return kExtendedKey | scan; }

// Function key n (1 to 12) with modifiers.
int function_key(int n, int mods) {
  if (n >= 11) {
    const int step = n - 11;
    if (mods & kModAlt) return extended(kAltF11 + step);
    if (mods & kModCtrl) return extended(kCtrlF11 + step);
    if (mods & kModShift) return extended(kShiftF11 + step);
    return extended((n == 11 ? kF11 : kF12));
  }
  if (mods & kModAlt) return extended(kAltF1 + n - 1);
  if (mods & kModCtrl) return extended(kCtrlF1 + n - 1);
  if (mods & kModShift) return extended(kShiftF1 + n - 1);
  return extended(kF1 + n - 1);
}

// A cursor or editing key with modifiers, as the PC reports Ctrl and Alt with them.
int editing_key(int scan, int mods) {
  if (mods & kModCtrl) {
    switch (scan) {
      case kLeft: return extended(0x73);
      case kRight: return extended(0x74);
      case kEnd: return extended(0x75);
      case kPageDown: return extended(0x76);
      case kHome: return extended(0x77);
      case kPageUp: return extended(0x84);
      case kUp: return extended(0x8D);
      case kDown: return extended(0x91);
      case kInsert: return extended(0x92);
      case kDelete: return extended(0x93);
      default: break;
    }
  }
  if (mods & kModAlt) {
    switch (scan) {
      case kHome: return extended(0x97);
      case kUp: return extended(0x98);
      case kPageUp: return extended(0x99);
      case kLeft: return extended(0x9B);
      case kRight: return extended(0x9D);
      case kEnd: return extended(0x9F);
      case kDown: return extended(0xA0);
      case kPageDown: return extended(0xA1);
      case kInsert: return extended(0xA2);
      case kDelete: return extended(0xA3);
      default: break;
    }
  }
  return extended(scan);
}

// The keys that CSI and SS3 sequences both end with a letter: the arrows, Home, End and F1 to F4;
// 0 for any other letter.
int letter_key(uint8_t final_byte, int mods) {
  switch (final_byte) {
    case 'A': return editing_key(kUp, mods);
    case 'B': return editing_key(kDown, mods);
    case 'C': return editing_key(kRight, mods);
    case 'D': return editing_key(kLeft, mods);
    case 'H': return editing_key(kHome, mods);
    case 'F': return editing_key(kEnd, mods);
    case 'P': return function_key(1, mods);
    case 'Q': return function_key(2, mods);
    case 'R': return function_key(3, mods);
    case 'S': return function_key(4, mods);
    default: return 0;
  }
}

// Parameters of a CSI sequence ("15;2" -> {15, 2}); missing ones are 0.
std::vector<int> parameters(const std::string& body) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char ch : body) {
    if (ch >= '0' && ch <= '9') {
      if (value < 10000) value = value * 10 + (ch - '0');
      any = true;
    } else if (ch == ';') {
      out.push_back(value);
      value = 0;
      any = false;
    } else {
      return {};  // private markers and sub-parameters: not a key
    }
  }
  if (any || !out.empty()) out.push_back(value);
  return out;
}

int modifiers_of(const std::vector<int>& params) {
  if (params.size() < 2 || params[1] < 2) return 0;
  return (params[1] - 1) & 7;
}

}  // namespace

int alt_scan_code(uint8_t key) {
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (key >= 'a' && key <= 'z') return kLetters[key - 'a'];
  if (key >= 'A' && key <= 'Z') return kLetters[key - 'A'];
  if (key >= '1' && key <= '9') return 0x78 + (key - '1');
  if (key == '0') return 0x81;
  if (key == '-') return 0x82;
  if (key == '=') return 0x83;
  return -1;
}

std::vector<int> KeyDecoder::take() {
  std::vector<int> out;
  out.swap(keys_);
  return out;
}

void KeyDecoder::add(uint8_t byte) {
  if (sequence_.empty()) {
    start(byte);
    return;
  }
  const uint8_t first = static_cast<uint8_t>(sequence_[0]);
  if (first != kEsc) {
    in_utf8(byte);
  } else if (sequence_.size() == 1) {
    after_escape(byte);
  } else if (sequence_[1] == '[') {
    in_csi(byte);
  } else {
    in_ss3(byte);
  }
}

void KeyDecoder::idle(int ms) {
  if (sequence_.empty() || ms < kEscapeDelayMs) return;
  if (sequence_ == "\x1b") {
    emit(kEsc);
  } else if (sequence_ == "\x1bO") {
    emit(extended(alt_scan_code('O')));
  } else if (sequence_ == "\x1b[") {
    emit(kEsc);
    emit('[');
  }
  sequence_.clear();
  utf8_needed_ = 0;
  overlong_ = false;
}

void KeyDecoder::start(uint8_t byte) {
  if (byte == kEsc) {
    sequence_.assign(1, static_cast<char>(kEsc));
  } else if (byte == 0x7F || byte == 0x08) {
    emit(8);
  } else if (byte == '\r' || byte == '\n') {
    emit(13);
  } else if (byte == 0) {
    // Ctrl-Space: nothing the PC would give as a plain key.
  } else if (byte < 0x80) {
    emit(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    sequence_.assign(1, static_cast<char>(byte));
    utf8_needed_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    sequence_.assign(1, static_cast<char>(byte));
    utf8_needed_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    sequence_.assign(1, static_cast<char>(byte));
    utf8_needed_ = 3;
  }
  // A stray continuation byte or an invalid lead byte is dropped.
}

void KeyDecoder::in_utf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    // The character was cut short: drop it and read the byte afresh.
    sequence_.clear();
    utf8_needed_ = 0;
    start(byte);
    return;
  }
  sequence_.push_back(static_cast<char>(byte));
  if (--utf8_needed_ > 0) return;
  const auto lead = static_cast<uint8_t>(sequence_[0]);
  char32_t cp = sequence_.size() == 2 ? (lead & 0x1F) : sequence_.size() == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < sequence_.size(); ++i) cp = (cp << 6) | (static_cast<uint8_t>(sequence_[i]) & 0x3F);
  sequence_.clear();
  const int byte437 = unicode_to_cp437(cp);
  if (byte437 >= 0) emit(byte437);
}

void KeyDecoder::after_escape(uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    sequence_.push_back(static_cast<char>(byte));
    return;
  }
  sequence_.clear();
  if (byte == kEsc) {
    // ESC ESC: the first one was pressed on its own.
    emit(kEsc);
    sequence_.assign(1, static_cast<char>(kEsc));
    return;
  }
  const int scan = alt_scan_code(byte);
  if (scan >= 0) {
    emit(extended(scan));
  } else if (byte == 0x7F || byte == 0x08) {
    emit(extended(0x0E));  // Alt-Backspace
  } else if (byte == '\r') {
    emit(extended(0x1C));  // Alt-Enter
  } else {
    emit(kEsc);
    start(byte);
  }
}

void KeyDecoder::in_csi(uint8_t byte) {
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (sequence_ == "\x1b[" && byte == '[') {
    sequence_.push_back('[');
    return;
  }
  if (sequence_ == "\x1b[[") {
    sequence_.clear();
    if (byte >= 'A' && byte <= 'E') emit(function_key(byte - 'A' + 1, 0));
    return;
  }
  if (byte == kEsc) {
    // A new sequence cuts this one short.
    sequence_.assign(1, static_cast<char>(kEsc));
    overlong_ = false;
    return;
  }
  if (byte < 0x20 || byte > 0x7E) {
    sequence_.clear();
    overlong_ = false;
    start(byte);
    return;
  }
  if (overlong_) {
    // Too long to be a key: read to its final byte and drop it.
    if (byte >= 0x40) {
      sequence_.clear();
      overlong_ = false;
    }
    return;
  }
  sequence_.push_back(static_cast<char>(byte));
  if (byte >= 0x40) {
    finish_csi();
    return;
  }
  if (sequence_.size() >= kMaxSequence) {
    sequence_.resize(2);
    overlong_ = true;
  }
}

void KeyDecoder::finish_csi() {
  const char final_byte = sequence_.back();
  const std::string body = sequence_.substr(2, sequence_.size() - 3);
  sequence_.clear();
  const std::vector<int> params = parameters(body);
  if (!body.empty() && params.empty()) return;
  const int mods = modifiers_of(params);
  const int first = params.empty() ? 0 : params[0];
  const int letter = letter_key(static_cast<uint8_t>(final_byte), mods);
  if (letter != 0) {
    emit(letter);
    return;
  }
  switch (final_byte) {
    case 'Z': emit(extended(kShiftTab)); return;
    case '~': break;
    default: return;  // not a key (cursor reports, focus events, ...)
  }
  switch (first) {
    case 1: case 7: emit(editing_key(kHome, mods)); return;
    case 2: emit(editing_key(kInsert, mods)); return;
    case 3: emit(editing_key(kDelete, mods)); return;
    case 4: case 8: emit(editing_key(kEnd, mods)); return;
    case 5: emit(editing_key(kPageUp, mods)); return;
    case 6: emit(editing_key(kPageDown, mods)); return;
    case 11: case 12: case 13: case 14: case 15: emit(function_key(first - 10, mods)); return;
    case 17: case 18: case 19: case 20: case 21: emit(function_key(first - 11, mods)); return;
    case 23: case 24: emit(function_key(first - 12, mods)); return;
    default: return;
  }
}

void KeyDecoder::in_ss3(uint8_t byte) {
  if (byte == kEsc) {
    sequence_.assign(1, static_cast<char>(kEsc));
    return;
  }
  // Old xterms put a modifier between O and the key: ESC O 2 P.
  if (byte >= '0' && byte <= '9' && sequence_.size() < 4) {
    sequence_.push_back(static_cast<char>(byte));
    return;
  }
  if (byte < 0x20 || byte > 0x7E) {
    sequence_.clear();
    start(byte);
    return;
  }
  finish_ss3(byte);
}

void KeyDecoder::finish_ss3(uint8_t final_byte) {
  int mods = 0;
  if (sequence_.size() > 2) mods = (std::atoi(sequence_.c_str() + 2) - 1) & 7;
  if (mods < 0) mods = 0;
  sequence_.clear();
  const int letter = letter_key(final_byte, mods);
  if (letter != 0) {
    emit(letter);
    return;
  }
  switch (final_byte) {
    case 'M': emit(13); return;  // keypad Enter
    default: break;
  }
  // The keypad in application mode: ESC O j to ESC O y are * + , - . / and the digits.
  if (final_byte >= 'j' && final_byte <= 'y') emit("*+,-./0123456789"[final_byte - 'j']);
}

}  // namespace platform
