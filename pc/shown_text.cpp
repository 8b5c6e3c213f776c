#include "pc/shown_text.h"

#include <cstdint>

namespace domira {

namespace {

void appendEscaped(std::string& out, uint8_t byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

// The length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629: no
// overlong form, no surrogate, nothing past U+10FFFF), or 0.
size_t sequenceLength(std::string_view text, uint32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length;
  uint32_t lowest;
  if (lead >= 0xc2 && lead <= 0xdf) length = 2, lowest = 0x80, codePoint = lead & 0x1f;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3, lowest = 0x800, codePoint = lead & 0x0f;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4, lowest = 0x10000, codePoint = lead & 0x07;
  else return 0;
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(i) & 0x3f);
  }
  if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string shownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<uint8_t>(text.front());
    if (lead >= 0x20 && lead < 0x7f) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    uint32_t codePoint = 0;
    const size_t length = lead >= 0x80 ? sequenceLength(text, codePoint) : 0;
    if (length == 0 || codePoint < 0xa0) {  // a control, DEL, a C1 control or a stray byte
      for (size_t i = 0; i < (length == 0 ? 1 : length); ++i) appendEscaped(out, static_cast<uint8_t>(text[i]));
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace domira
