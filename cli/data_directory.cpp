/*
 * Settles which directory to work in, as an absolute path, creating a named one level by level
 * from the top when it is missing.
 */
#include "cli/data_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace domira::cli {

namespace {

void makeOwnerOnly(const std::filesystem::path& directory) {
  if (std::filesystem::is_directory(directory)) return;
  // Parents come first; the recursion ends at a directory that exists, or at the root, which is
  // its own parent.
  if (directory.has_parent_path() && directory.parent_path() != directory) makeOwnerOnly(directory.parent_path());
  // EEXIST passes, as another process may have made it meanwhile; the caller checks that it is a
  // directory.
  if (::mkdir(directory.c_str(), S_IRWXU) < 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "cannot create the data directory " + directory.string());
}

}  // namespace

std::filesystem::path dataDirectory(const std::optional<std::string>& option, const char* fromEnvironment) {
  std::string named;
  if (option) named = *option;
  else if (fromEnvironment && *fromEnvironment) named = fromEnvironment;
  if (named.empty()) return std::filesystem::current_path();

  const std::filesystem::path directory = std::filesystem::absolute(named).lexically_normal();
  makeOwnerOnly(directory);
  if (!std::filesystem::is_directory(directory))
    throw std::system_error(ENOTDIR, std::generic_category(), "the data directory " + named);
  return directory;
}

}  // namespace domira::cli
