/*
 * Delivers a finished result either to an open stream or to a named file that is replaced in one
 * step. For a file, the bytes go to a temporary neighbour, are synced, and only then take the
 * final name, so a failure before the rename leaves an earlier file untouched.
 */
#include "cli/command_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/command.h"

namespace domira::cli {

namespace {

[[noreturn]] void failed(const std::string& doing, const std::filesystem::path& path, int error) {
  throw CommandFailed("cannot " + doing + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

void writeFileDurably(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid());
  // O_EXCL refuses a temporary name that already exists instead of writing over it.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) failed("create", temporary, errno);
  int error = 0;
  for (size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write just goes round again with the rest; a write of 0 bytes counts as an I/O
    // error, or the loop would never end.
    if (n <= 0) error = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) < 0) error = errno;
  if (::close(fd) < 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) < 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    failed("write", path, error);
  }
  // Made absolute because a bare file name has an empty parent. Syncing the directory makes the
  // rename itself last; its failure is not reported.
  const std::filesystem::path parent = std::filesystem::absolute(path).parent_path();
  if (const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void writeResult(const std::optional<std::filesystem::path>& file, std::FILE* standardOutput, std::string_view bytes) {
  if (file) return writeFileDurably(*file, bytes);
  if (std::fwrite(bytes.data(), 1, bytes.size(), standardOutput) != bytes.size() || std::fflush(standardOutput) != 0)
    throw CommandFailed(std::string("cannot write the standard output: ") + std::strerror(errno));
}

}  // namespace domira::cli
