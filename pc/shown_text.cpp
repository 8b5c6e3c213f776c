/*
 * Walks the text with nextCodePoint(), which moves i past what it has read; the bytes from start
 * up to i are then either copied unchanged or escaped one by one.
 */
#include "pc/shown_text.h"

#include <cstdint>

#include "pc/code_page.h"

namespace domira {

namespace {

void appendEscaped(std::string& out, uint8_t byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

}  // namespace

std::string shownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const long codePoint = nextCodePoint(text, i);
    // A control, DEL, a C1 control, or bytes that are no character.
    const bool acted = codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0);
    if (!acted) {
      out.append(text.substr(start, i - start));
      continue;
    }
    // A C1 control in UTF-8 takes two bytes, so U+009B (c2 9b) comes out as \xc2\x9b.
    for (size_t b = start; b < i; ++b) appendEscaped(out, static_cast<uint8_t>(text[b]));
  }
  return out;
}

}  // namespace domira
