// The key parser over any bytes a terminal could send, fed in pieces of any size with the
// clock moving on between them: every byte ends in a key, a refusal or a sequence still
// pending, and a timeout always brings the parser back to waiting for a new key.
#include <cstdlib>

#include "fuzz_target.h"
#include "pc/key_parser.h"

using namespace domira;

std::vector<std::string> fuzzSeeds() {
  return {"a", "\x1b[A\x1b[B\x1b[5~\x1b[6~", "\x1bOP\x1bOQ\x1b[15~", "\x1b[1;5D\x1b[1;2C", "\xc3\xbc\xe2\x94\x80",
          "\x1b", "\x1b[200~text\x1b[201~", "\x1b[<0;10;5M", "\r\t\x7f\x03\x11\x06", "\x1b[" + std::string(300, '1')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyParser parser;
  int64_t now = 0;
  size_t at = 0;
  while (at < size) {
    // Each piece's first byte says how long it is and how much time passes after it.
    const size_t piece = 1 + data[at] % 16;
    now += data[at] >> 4;
    ++at;
    const size_t n = std::min(piece, size - at);
    parser.feed(std::string_view(reinterpret_cast<const char*>(data + at), n), now);
    at += n;
    while (parser.hasEvent()) (void)describe(parser.takeEvent());
    if (const auto deadline = parser.deadline(); deadline && *deadline < now) parser.timeout(now);
  }
  if (const auto deadline = parser.deadline()) parser.timeout(*deadline);
  while (parser.hasEvent()) parser.takeEvent();
  if (parser.deadline()) std::abort();  // nothing may stay pending once its time is up
  return 0;
}
