// Where the data files are: the -d/--data-dir option, else DOMIRA_DATA, else the current
// directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace domira::cli {

// The data directory, created (with its missing parents) readable and writable by its
// owner only when it was named but is missing. Throws std::system_error when it cannot be
// made or is not a directory.
std::filesystem::path dataDirectory(const std::optional<std::string>& option, const char* fromEnvironment);

}  // namespace domira::cli
