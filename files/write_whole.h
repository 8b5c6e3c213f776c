// Writing all of a run of bytes, however many calls it takes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// Bytes to go after the end of a file, gathered so that many small additions (a batch's
// places and memo slots) reach the file in a few large writes. Its owner writes them out
// before anything else touches the file, so that every read finds them there.
class WriteBehind {
 public:
  // Large enough that the cost of a write is spread over many records, small enough to
  // be no burden on memory.
  static constexpr size_t kBytes = 1 << 20;

  bool empty() const { return bytes_.empty(); }
  bool full() const { return bytes_.size() >= kBytes; }
  // Where the gathered bytes begin and end in the file.
  uint64_t start() const { return start_; }
  uint64_t end() const { return start_ + bytes_.size(); }
  // Room for `count` bytes at `offset`, which must be end() unless nothing is held.
  uint8_t* add(uint64_t offset, size_t count) {
    if (bytes_.empty()) {
      bytes_.reserve(kBytes + count);
      start_ = offset;
    }
    bytes_.resize(bytes_.size() + count);
    return bytes_.data() + bytes_.size() - count;
  }
  // Everything gathered written out, in one write when the system allows.
  FileStatus writeOut(FileIo& io, int fd, const std::string& doing) {
    if (bytes_.empty()) return FileStatus::success();
    FileStatus s = writeWhole(io, fd, bytes_.data(), bytes_.size(), start_, doing);
    bytes_.clear();
    return s;
  }
  void discard() { bytes_.clear(); }
  // The room given back (a batch's last write made).
  void release() { std::vector<uint8_t>().swap(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t start_ = 0;
};

// Whether a file made anew has its name made durable at once (its directory flushed), or
// by the flush of its directory that the caller makes after it (for another file made
// there last): one flush of a directory covers every name in it.
enum class NameDurable { Now, ByALaterFlush };

// Makes the names in the directory of `path` durable: a file just made is then there
// after a power cut.
inline FileStatus syncDirectoryOf(FileIo& io, const std::filesystem::path& path, const std::string& doing) {
  const std::filesystem::path directory = path.parent_path();
  const int r = io.syncDirectory(directory.empty() ? "." : directory);
  return r < 0 ? systemError(r, doing) : FileStatus::success();
}

}  // namespace domira
