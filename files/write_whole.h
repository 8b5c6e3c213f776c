// Writing all of a run of bytes, however many calls it takes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "files/file_status.h"
#include "pc/file_io.h"

namespace domira {

// The bytes written at `offset`, in as many writes as the system asks; a write that makes
// no progress is an I/O fault. `doing` names what failed ("WRITE THE DATA FILE").
inline FileStatus writeWhole(FileIo& io, int fd, const void* bytes, size_t count, uint64_t offset,
                             const std::string& doing) {
  size_t done = 0;
  while (done < count) {
    const long n = io.write(fd, static_cast<const uint8_t*>(bytes) + done, count - done, offset + done);
    if (n < 0) return systemError(static_cast<int>(n), doing);
    if (n == 0) return systemError(-EIO, doing);
    done += static_cast<size_t>(n);
  }
  return FileStatus::success();
}

// Makes the names in the directory of `path` durable: a file just made is then there
// after a power cut.
inline FileStatus syncDirectoryOf(FileIo& io, const std::filesystem::path& path, const std::string& doing) {
  const std::filesystem::path directory = path.parent_path();
  const int r = io.syncDirectory(directory.empty() ? "." : directory);
  return r < 0 ? systemError(r, doing) : FileStatus::success();
}

}  // namespace domira
