#include "pc/durable_replace.h"

#include <unistd.h>

#include <string>

namespace domira {

std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp-" + std::to_string(::getpid());
  return temporary;
}

namespace {
std::filesystem::path folderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  return folder.empty() ? std::filesystem::path("/") : folder;
}
}  // namespace

int replaceDurably(FileIo& io, int fd, const std::filesystem::path& temporary, const std::filesystem::path& target) {
  if (const int r = io.sync(fd); r < 0) return -r;
  return renameDurably(io, temporary, target);
}

int renameDurably(FileIo& io, const std::filesystem::path& temporary, const std::filesystem::path& target) {
  if (const int r = io.rename(temporary, target); r < 0) return -r;
  return flushDirectoryOf(io, target);
}

int flushDirectoryOf(FileIo& io, const std::filesystem::path& file) {
  const int r = io.syncDirectory(folderOf(file));
  return r < 0 ? -r : 0;
}

}  // namespace domira
