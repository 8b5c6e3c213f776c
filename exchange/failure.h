// How the exchange formats report: a failure that ends the operation with its reason, and
// the messages written on the way.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace domira::exchange {

// A failure that ends the operation: "domira: what" on standard error and, for a command,
// exit 1. The text says what was changed, when anything was.
struct CommandFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a command or the program says when memory ran out: each operation is all or
// nothing, so what it had begun is undone.
inline constexpr std::string_view kOutOfMemory = "out of memory: stopped, and nothing was changed";

// Writes "domira: text" and a line end to `stream`, the text's control bytes shown as
// \xNN (pc/shown_text.h); every message of every command goes through here.
void message(std::FILE* stream, std::string_view text);

}  // namespace domira::exchange
