/*
 * Carries out the FileIo calls with POSIX system calls and turns their failures into negative
 * errnos through failure(). Opening, reading, writing and locking are repeated when a signal
 * interrupts them. read() and write() take their offset from the caller and leave the descriptor's
 * own position alone, while writeOn() writes at that position and moves it. ReadingFileIo reuses
 * the real open() with the modes that change nothing.
 */
#include "pc/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace domira {

namespace {
// Must run before another call can change errno. With no errno set it gives -EIO, so that a
// failure is never returned as 0, which means success.
int failure() { return errno > 0 ? -errno : -EIO; }
}  // namespace

int RealFileIo::open(const std::filesystem::path& path, OpenMode mode) {
  const bool reading = mode == OpenMode::Reading || mode == OpenMode::ReadingLinked;
  // O_NOFOLLOW refuses a link only as the last part of the path; links among the folders before it
  // are still followed.
  int flags = (reading ? O_RDONLY : O_RDWR) | O_CLOEXEC | (mode == OpenMode::ReadingLinked ? 0 : O_NOFOLLOW);
  if (mode == OpenMode::Fresh) flags |= O_CREAT | O_TRUNC;
  // O_EXCL makes the check and the creation one step, so of two processes asking for the same name
  // only one gets the file.
  if (mode == OpenMode::New) flags |= O_CREAT | O_EXCL;
  int fd;
  do fd = ::open(path.c_str(), flags, 0600);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? failure() : fd;
}

// Gives a file without a lasting name: it is created, then unlinked at once, and its space is
// freed when the last descriptor on it closes.
int FileIo::openScratch(const std::filesystem::path& directory) {
  // A name of this process and moment, tried again with the next number if taken.
  const auto moment = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        directory / (".scratch-" + std::to_string(::getpid()) + "-" + std::to_string(moment) + "-" + std::to_string(attempt));
    const int fd = open(path, OpenMode::New);
    // Only a taken name is worth another try: numbers 0 to 99 are used, then -EEXIST is returned.
    if (fd == -EEXIST) continue;
    if (fd < 0) return fd;
    if (const int r = remove(path); r < 0) {
      close(fd);
      return r;
    }
    return fd;
  }
  return -EEXIST;
}

int RealFileIo::openScratch(const std::filesystem::path& directory) {
  int fd;
  // O_TMPFILE makes the file without any directory entry. An empty path stands for the current
  // directory.
  do fd = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  // A file system without unnamed files says so in one of these ways.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return FileIo::openScratch(directory);
  return failure();
}

int RealFileIo::close(int fd) { return ::close(fd) < 0 ? failure() : 0; }

// Goes on after short reads, so fewer bytes than asked means the end of the file: 100 bytes asked
// at offset 50 of a 120-byte file give 70, then 0, and 70 is returned. An error after some bytes
// gives the errno, not the count.
long RealFileIo::read(int fd, void* into, size_t count, uint64_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, static_cast<char*>(into) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure();
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

// Makes one successful pwrite at most, so after a short count the caller goes on from the offset
// plus that count.
long RealFileIo::write(int fd, const void* from, size_t count, uint64_t offset) {
  ssize_t n;
  do n = ::pwrite(fd, from, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n < 0 ? failure() : n;
}

int RealFileIo::openToWrite(const std::filesystem::path& path, StreamMode mode) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (mode.create ? O_CREAT : 0) | (mode.append ? O_APPEND : 0) |
                    (mode.followLink ? 0 : O_NOFOLLOW) | (mode.noWait ? O_NONBLOCK : 0);
  int fd;
  do fd = ::open(path.c_str(), flags, 0600);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? failure() : fd;
}

long RealFileIo::writeOn(int fd, const void* from, size_t count) {
  ssize_t n;
  do n = ::write(fd, from, count);
  while (n < 0 && errno == EINTR);
  return n < 0 ? failure() : n;
}

// The bytes and what reading them back needs (the length), not the times: a flush of bytes
// written over ones already there then costs the disk no more than the bytes.
int RealFileIo::sync(int fd) { return ::fdatasync(fd) < 0 ? failure() : 0; }

int RealFileIo::truncate(int fd, uint64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) < 0 ? failure() : 0;
}

int RealFileIo::identify(const std::filesystem::path& path, FileIdentity& into) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) < 0) return failure();
  constexpr int64_t kNs = 1000000000;
  // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005.
  into = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
          st.st_mtim.tv_sec * kNs + st.st_mtim.tv_nsec, st.st_ctim.tv_sec * kNs + st.st_ctim.tv_nsec};
  return 0;
}

bool RealFileIo::mayStampChangesFineGrained(const std::filesystem::path& path) {
  // The local file systems that take multigrain timestamps where the kernel has them.
  constexpr long kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994;
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) < 0) return false;
  const long kind = static_cast<long>(fs.f_type);
  return kind == kExt4 || kind == kXfs || kind == kBtrfs || kind == kTmpfs;
}

int RealFileIo::markChanged(int fd) {
  struct stat st {};
  // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
  // also holds.
  if (::fstat(fd, &st) < 0 || ::fchmod(fd, st.st_mode & 07777) < 0) return failure();
  return 0;
}

int64_t RealFileIo::size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) < 0) return failure();
  return st.st_size;
}

// The lock belongs to the open file, not to the process: a second open of the same file is refused
// too, even here.
int RealFileIo::lock(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r < 0 && errno == EINTR);
  return r < 0 ? failure() : 0;
}

int RealFileIo::lockDirectory(const std::filesystem::path& directory) {
  int fd;
  do fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure();
  if (const int r = lock(fd); r < 0) {
    ::close(fd);
    return r;
  }
  return fd;
}

int RealFileIo::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) < 0 ? failure() : 0;
}

int RealFileIo::remove(const std::filesystem::path& path) {
  return ::unlink(path.c_str()) < 0 ? failure() : 0;
}

int RealFileIo::syncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure();
  // The error is taken before close(), which could overwrite errno.
  const int r = ::fsync(fd) < 0 ? failure() : 0;
  ::close(fd);
  return r;
}

// A shared mapping: the page cache itself, so that what write() puts there shows at once.
const uint8_t* RealFileIo::view(int fd, uint64_t length) {
  // mmap refuses a length of zero, so an empty view gives null just as a failed mapping does.
  if (length == 0) return nullptr;
  void* p = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(p);
}

void RealFileIo::endView(const uint8_t* view, uint64_t length) {
  // The length must be the one given to view(), or part of the mapping stays behind.
  if (view) ::munmap(const_cast<uint8_t*>(view), static_cast<size_t>(length));
}

int ReadingFileIo::open(const std::filesystem::path& path, OpenMode mode) {
  if (mode == OpenMode::Fresh || mode == OpenMode::New) return -EROFS;
  // Existing would ask for write access, so it becomes Reading; ReadingLinked is kept because it
  // alone follows a link.
  return RealFileIo::open(path, mode == OpenMode::ReadingLinked ? mode : OpenMode::Reading);
}

bool canWriteIn(const std::filesystem::path& directory) {
  return ::access(directory.empty() ? "." : directory.c_str(), W_OK) == 0;
}

}  // namespace domira
