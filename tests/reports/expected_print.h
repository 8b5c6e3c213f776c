// Small builders for the byte streams the report tests expect.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace domira::testing {

inline std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A line of printable columns: each text at its column (from 1), blanks between.
inline std::string columns(std::initializer_list<std::pair<int, std::string_view>> texts) {
  std::string line;
  for (const auto& [column, text] : texts) {
    if (line.size() < static_cast<size_t>(column - 1)) line.resize(static_cast<size_t>(column - 1), ' ');
    line.replace(static_cast<size_t>(column - 1), text.size(), text);
  }
  return line;
}

// The footer of every printed list: the fill up to body line 50, then the page number.
inline std::string listFooter(int page, int fillLines) {
  std::string number = std::to_string(page);
  number.insert(0, 3 - number.size(), ' ');
  return "\r" + std::string(static_cast<size_t>(fillLines), '\n') + "\n\r" + blanks(67) + "PAGE " + number +
         " \x1b\x12\r\n\r\f\r";
}

// How often `part` occurs in `text`.
inline int countOf(std::string_view text, std::string_view part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace domira::testing
