#include "exchange/failure.h"

namespace domira::exchange {

void message(std::FILE* stream, std::string_view text) {
  std::fprintf(stream, "domira: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stream);
}

}  // namespace domira::exchange
