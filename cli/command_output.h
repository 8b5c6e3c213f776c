// Where a command's result goes: standard output, or a file named with -o that appears
// whole or not at all.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

namespace domira::cli {

// Writes `bytes` to `file`, or to `standardOutput` when no file is named. A named file is
// written under a temporary name beside it, flushed and renamed, readable and writable by
// its owner only. Throws CommandFailed.
void writeResult(const std::optional<std::filesystem::path>& file, std::FILE* standardOutput, std::string_view bytes);

// Writes `bytes` into a new file at `path` through a temporary name, flushed and renamed.
void writeFileDurably(const std::filesystem::path& path, std::string_view bytes);

}  // namespace domira::cli
