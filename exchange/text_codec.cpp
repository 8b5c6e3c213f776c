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

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string singleByteToUtf8(std::string_view text, SingleByte set) {
  // Windows-1252's bytes 0x80 to 0x9F.
  static constexpr char16_t kWindows1252[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    appendUtf8(out, set == SingleByte::Windows1252 && b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b);
  }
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
    // Printable ASCII is the same byte in the code page, and typeable: most text is all such.
    if (const auto c = static_cast<unsigned char>(utf8[i]); c >= 0x20 && c < 0x7F) {
      cp437.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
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
