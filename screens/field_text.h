// Small text helpers the field editors share: blank-padded texts and key classes.
#pragma once

#include <string>
#include <string_view>

#include "pc/keys.h"

namespace domira::field_text {

inline bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

inline std::string trimRight(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

inline std::string trimLeft(std::string_view s) {
  const size_t start = s.find_first_not_of(' ');
  return std::string(start == std::string_view::npos ? std::string_view{} : s.substr(start));
}

// Cut or blank-padded to `width`.
inline std::string padded(std::string_view s, int width) {
  std::string out(s.substr(0, static_cast<size_t>(width < 0 ? 0 : width)));
  out.resize(static_cast<size_t>(width < 0 ? 0 : width), ' ');
  return out;
}

inline std::string digitsOf(std::string_view s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// The bytes the forms take typed: none of the control range, whose glyphs the screen
// shows but a printer obeys. Import refuses the same.
inline bool isTypeable(uint8_t c) { return c >= 0x20; }
inline bool isPrintable(Key k) { return isCharKey(k) && isTypeable(static_cast<uint8_t>(keyChar(k))); }
inline bool isDigitKey(Key k) { return isCharKey(k) && keyChar(k) >= '0' && keyChar(k) <= '9'; }

}  // namespace domira::field_text
