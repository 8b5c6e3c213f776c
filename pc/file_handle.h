// A descriptor that something owns: opened through a FileIo and closed through the same
// one when its owner lets go of it, so that no descriptor is ever leaked, closed twice or
// closed behind the back of the file system that counts it (the fault-injecting one of the
// tests, the recording one of the crash tests).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "pc/file_io.h"

namespace domira {

class FileHandle {
 public:
  FileHandle() = default;
  // Takes what `io.open()` gave: a descriptor, or a negative errno, which holds nothing.
  FileHandle(FileIo& io, int fd) : io_(&io), fd_(fd < 0 ? -1 : fd) {}
  // Takes a descriptor the system gave by other means (a pipe's end), which it closes.
  explicit FileHandle(int fd) : fd_(fd < 0 ? -1 : fd) {}
  ~FileHandle() { close(); }
  FileHandle(FileHandle&& other) noexcept : io_(other.io_), fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      io_ = other.io_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // The descriptor, -1 when none is held; it stays owned by the handle.
  int fd() const { return fd_; }
  // Closes the descriptor held, if any: 0, or the -errno of the close (the descriptor is
  // gone either way, and an error of a write not yet flushed may show only here).
  int close() {
    if (fd_ < 0) return 0;
    const int fd = std::exchange(fd_, -1);
    if (io_) return io_->close(fd);
    return ::close(fd) < 0 ? -errno : 0;
  }

 private:
  FileIo* io_ = nullptr;
  int fd_ = -1;
};

// Opens `path` through `io`: the handle, and in `error` 0 or the -errno of the failure.
inline FileHandle openFile(FileIo& io, const std::filesystem::path& path, OpenMode mode, int& error) {
  const int fd = io.open(path, mode);
  error = fd < 0 ? fd : 0;
  return FileHandle(io, fd);
}

}  // namespace domira
