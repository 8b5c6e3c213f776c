#include "exchange/text_codec.h"

#include <cstdio>

#include "pc/code_page.h"
#include "screens/field_text.h"

namespace domira::exchange {

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string cp437ToUtf8Text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) out += cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

std::string utf8ToCp437Checked(std::string_view utf8, std::string& cp437) {
  cp437.clear();
  for (size_t i = 0; i < utf8.size();) {
    const long cp = nextCodePoint(utf8, i);
    if (cp < 0) return "not UTF-8 text";
    if (cp < 0x20 || cp == 0x7F) {
      char why[48];
      std::snprintf(why, sizeof why, "a control character (U+%04lX)", cp);
      return why;
    }
    const int b = unicodeToCp437(static_cast<char32_t>(cp));
    if (b < 0) {
      char why[80];
      std::snprintf(why, sizeof why, "a character that code page 437 does not have (U+%04lX)", cp);
      return why;
    }
    // The code page shows glyphs for its control range (a note, an arrow, a bullet), but
    // the forms take no such byte from the keyboard and a printer takes them as CR, FF,
    // ESC or BEL.
    if (!field_text::isTypeable(static_cast<uint8_t>(b))) {
      char why[128];
      std::snprintf(why, sizeof why, "a character the forms do not take (U+%04lX, byte %u of the code page)",
                    static_cast<unsigned long>(cp) & 0x1FFFFF, static_cast<unsigned>(b) & 0xFF);
      return why;
    }
    cp437.push_back(static_cast<char>(b));
  }
  return {};
}

}  // namespace domira::exchange
