// Code page 437, the PC's character set on the text screen, and its Unicode equivalents: the
// screen memory holds CP437 bytes, the terminal shows Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The Unicode character that shows a CP437 byte on screen. 0 shows as a blank; the control
// bytes 1 to 31 and 127 show as the PC's glyphs (smileys, arrows, the house).
char32_t cp437_to_unicode(uint8_t byte);
// The CP437 byte for a Unicode character, or -1 when code page 437 has none. Printable ASCII
// maps to itself; the glyphs of the control bytes are not mapped back.
int unicode_to_cp437(char32_t code_point);
// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t code_point);
// A plain ASCII stand-in for a CP437 byte, for terminals that cannot show Unicode.
char cp437_to_ascii(uint8_t byte);

}  // namespace platform
