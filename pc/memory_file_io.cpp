/*
 * Keeps whole files as byte vectors, with one map from path to file and another from descriptor to
 * file. Both maps share ownership, so a file that is renamed over, removed or cleared lives on for
 * the descriptors still open on it. Calls on a descriptor look it up first, and failures come back
 * as negative errno values.
 */
#include "pc/memory_file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace domira {

namespace {
// Larger than any file the fuzz target or a test makes; past it a write fails as a full disk would.
constexpr uint64_t kMostBytes = uint64_t{1} << 32;
}  // namespace

void MemoryFileIo::put(const std::filesystem::path& path, std::vector<uint8_t> bytes) {
  auto& file = files_[path.string()];
  // An existing file keeps its object, so open descriptors see the new bytes and a lock on it
  // stays.
  if (!file) file = std::make_shared<File>();
  file->bytes = std::move(bytes);
}

const std::vector<uint8_t>* MemoryFileIo::bytesOf(const std::filesystem::path& path) const {
  const auto it = files_.find(path.string());
  return it == files_.end() ? nullptr : &it->second->bytes;
}

void MemoryFileIo::clear() { files_.clear(); }

std::shared_ptr<MemoryFileIo::File> MemoryFileIo::fileOf(int fd) const {
  const auto it = open_.find(fd);
  return it == open_.end() ? nullptr : it->second;
}

int MemoryFileIo::descriptorFor(std::shared_ptr<File> file) {
  // Numbers only count up and are not reused after a close, so a stale descriptor cannot reach a
  // later file.
  const int fd = nextFd_++;
  open_[fd] = std::move(file);
  return fd;
}

int MemoryFileIo::open(const std::filesystem::path& path, OpenMode mode) {
  auto it = files_.find(path.string());
  if (it == files_.end()) {
    if (mode != OpenMode::Fresh && mode != OpenMode::New) return -ENOENT;
    it = files_.emplace(path.string(), std::make_shared<File>()).first;
  } else if (mode == OpenMode::New) {
    return -EEXIST;
  } else if (mode == OpenMode::Fresh) {
    // The bytes are shared, so other descriptors open on this file see it emptied too.
    it->second->bytes.clear();
  }
  return descriptorFor(it->second);
}

int MemoryFileIo::close(int fd) {
  const auto file = fileOf(fd);
  if (!file) return -EBADF;
  // Only the holder's close frees the lock; closing another descriptor of the same file leaves it
  // held.
  if (file->lockedBy == fd) file->lockedBy = -1;
  open_.erase(fd);
  return 0;
}

long MemoryFileIo::read(int fd, void* into, size_t count, uint64_t offset) {
  const auto file = fileOf(fd);
  if (!file) return -EBADF;
  if (offset >= file->bytes.size()) return 0;
  // A read near the end is cut short: 4 bytes asked at offset 8 of a 10-byte file give 2.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, file->bytes.size() - offset));
  std::memcpy(into, file->bytes.data() + offset, n);
  return static_cast<long>(n);
}

long MemoryFileIo::write(int fd, const void* from, size_t count, uint64_t offset) {
  const auto file = fileOf(fd);
  if (!file) return -EBADF;
  if (offset + count > kMostBytes) return -ENOSPC;
  // A write past the end fills the gap with zeros: 2 bytes at offset 6 of a 3-byte file make it 8
  // long, with 3 to 5 zero.
  if (offset + count > file->bytes.size()) file->bytes.resize(static_cast<size_t>(offset + count));
  std::memcpy(file->bytes.data() + offset, from, count);
  return static_cast<long>(count);
}

int MemoryFileIo::truncate(int fd, uint64_t length) {
  const auto file = fileOf(fd);
  if (!file) return -EBADF;
  if (length > kMostBytes) return -EFBIG;
  file->bytes.resize(static_cast<size_t>(length));
  return 0;
}

int64_t MemoryFileIo::size(int fd) {
  const auto file = fileOf(fd);
  return file ? static_cast<int64_t>(file->bytes.size()) : -EBADF;
}

int MemoryFileIo::lock(int fd) {
  const auto file = fileOf(fd);
  if (!file) return -EBADF;
  // Locks belong to descriptors, so a second one on the same file is refused, while the holder may
  // lock again.
  if (file->lockedBy >= 0 && file->lockedBy != fd) return -EWOULDBLOCK;
  file->lockedBy = fd;
  return 0;
}

int MemoryFileIo::lockDirectory(const std::filesystem::path& directory) {
  // The directory is a file of its own here, which no one else can see.
  const std::string name = directory.string() + "/";
  auto& file = files_[name];
  if (!file) file = std::make_shared<File>();
  const int fd = descriptorFor(file);
  if (const int r = lock(fd); r < 0) {
    close(fd);
    return r;
  }
  return fd;
}

int MemoryFileIo::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto it = files_.find(from.string());
  if (it == files_.end()) return -ENOENT;
  // Held before the erase, so renaming a file to its own name keeps it.
  auto file = it->second;
  files_.erase(it);
  files_[to.string()] = std::move(file);
  return 0;
}

int MemoryFileIo::remove(const std::filesystem::path& path) {
  const bool inMemory = files_.erase(path.string()) > 0;
  const bool onDisk = ::unlink(path.c_str()) == 0;
  return inMemory || onDisk ? 0 : -ENOENT;
}

}  // namespace domira
