/*
 * Builds the whole line first, so one write carries it, then flushes at once.
 */
#include "exchange/failure.h"

#include "pc/shown_text.h"

namespace domira::exchange {

void message(std::FILE* stream, std::string_view text) {
  const std::string line = "domira: " + shownText(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace domira::exchange
