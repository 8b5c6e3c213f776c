/*
 * Takes one word at a time with the blanks before it, and either adds both to the current line or
 * closes that line and starts the next with the word alone.
 */
#include "pc/word_wrap.h"

#include <algorithm>
#include <utility>

namespace domira {

std::vector<std::string> wrapWords(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t wordStart = text.find_first_not_of(' ', at);
    if (wordStart == std::string_view::npos) break;  // blanks at the very end
    const std::string_view gap = text.substr(at, wordStart - at);
    const size_t wordEnd = std::min(text.find(' ', wordStart), text.size());
    std::string_view word = text.substr(wordStart, wordEnd - wordStart);
    at = wordEnd;
    if (line.size() + gap.size() + word.size() <= width) {
      line.append(gap).append(word);
      continue;
    }
    if (!line.empty()) lines.push_back(std::exchange(line, {}));
    // Width 4 cuts "abcdefghij" into "abcd" and "efgh"; "ij" then begins a line that later words
    // can still join.
    for (; word.size() > width; word.remove_prefix(width)) lines.emplace_back(word.substr(0, width));
    line = word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace domira
