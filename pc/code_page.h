// Code page 437, the character set of the screen, the keys, the record files and the
// printer, and the one UTF-8 decoder through which text of the world outside reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace domira {

// The Unicode form of a code page 437 byte, as UTF-8. Byte 0 is shown as a blank.
std::string_view cp437ToUtf8(uint8_t ch);
// The code page 437 byte of a Unicode code point, or -1 where the code page has none.
int unicodeToCp437(char32_t codePoint);
// Converts UTF-8 text (as written in the program's sources) to code page 437 bytes;
// characters the code page does not have, and bytes that are not UTF-8, become '?'.
std::string utf8ToCp437(std::string_view utf8);

// The code point that starts at `i` in `s`, moving `i` past it; -1 (with `i` past what
// was read) where the bytes there are not UTF-8: a stray continuation byte, a sequence
// cut short or overlong, a surrogate, past U+10FFFF.
long nextCodePoint(std::string_view s, size_t& i);

}  // namespace domira
