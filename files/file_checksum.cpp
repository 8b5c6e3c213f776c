#include "files/file_checksum.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace domira {

namespace {
// A piece small enough to stay in the processor's cache from read to hash.
constexpr size_t kPiece = 256 << 10;
}  // namespace

ChecksumInSteps::ChecksumInSteps(FileIo& io, int fd, uint64_t length)
    : io_(io), fd_(fd), length_(length), state_(XXH3_createState(), XXH3_freeState) {
  if (state_) XXH3_64bits_reset(state_.get());
}

FileStatus ChecksumInSteps::step(size_t bytes) {
  if (!state_) return systemError(-ENOMEM, "READ THE FILE");
  // Read, not mapped, so that a disk fault is an error to report and not a signal.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>({kPiece, bytes, length_ - at_})));
  for (uint64_t end = std::min<uint64_t>(length_, at_ + bytes); at_ < end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), end - at_));
    const long got = io_.read(fd_, piece.data(), want, at_);
    if (got < 0) return systemError(static_cast<int>(got), "READ THE FILE");
    if (got == 0) return systemError(-EIO, "READ THE FILE");
    XXH3_64bits_update(state_.get(), piece.data(), static_cast<size_t>(got));
    at_ += static_cast<uint64_t>(got);
  }
  return FileStatus::success();
}

FileStatus checksumOfStart(FileIo& io, int fd, uint64_t length, uint64_t& sum) {
  ChecksumInSteps steps(io, fd, length);
  if (FileStatus s = steps.step(static_cast<size_t>(length)); !s.ok()) return s;
  sum = steps.sum();
  return FileStatus::success();
}

FileStatus checksumOfFile(FileIo& io, int fd, uint64_t& sum) {
  const int64_t size = io.size(fd);
  if (size < 0) return systemError(static_cast<int>(size), "READ THE FILE");
  return checksumOfStart(io, fd, static_cast<uint64_t>(size), sum);
}

std::string identityNote(FileIo& io, std::span<const std::filesystem::path> files) {
  std::vector<FileIdentity> all;
  for (const std::filesystem::path& file : files) {
    FileIdentity id;
    if (io.identify(file, id) < 0) return {};
    constexpr int64_t kSecond = 1000000000;
    if (id.changedNs % kSecond == 0 && id.modifiedNs % kSecond == 0) return {};
    all.push_back(id);
  }
  const XXH128_hash_t h = XXH3_128bits(all.data(), all.size() * sizeof(FileIdentity));
  std::string note(16, '\0');
  for (int i = 0; i < 8; ++i) {
    note[static_cast<size_t>(i)] = static_cast<char>(h.low64 >> (8 * i));
    note[static_cast<size_t>(8 + i)] = static_cast<char>(h.high64 >> (8 * i));
  }
  return note;
}

namespace {

int64_t coarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now.tv_sec * int64_t{1000000000} + now.tv_nsec;
}

}  // namespace

bool changeTimesMoveAtOnce(FileIo& io, const std::filesystem::path& probe,
                           std::span<const std::filesystem::path> files) {
  FileIdentity probed;
  if (!io.mayStampChangesFineGrained(probe) || io.identify(probe, probed) < 0) return false;
  for (const std::filesystem::path& file : files) {
    FileIdentity id;
    if (io.identify(file, id) < 0 || id.device != probed.device) return false;
  }
  const int fd = io.open(probe, OpenMode::Existing);
  if (fd < 0) return false;
  bool moved = false;
  // The first change makes the change time one of this tick, the read of the times marks
  // it as seen; a multigrain file system then stamps the second change finer.
  if (io.markChanged(fd) == 0 && io.identify(probe, probed) == 0) {
    const int64_t tick = coarseNow();
    FileIdentity after;
    if (io.markChanged(fd) == 0 && io.identify(probe, after) == 0)
      moved = coarseNow() == tick && after.changedNs > tick && after.changedNs > probed.changedNs;
  }
  io.close(fd);
  return moved;
}

void waitForChangeTimeToMove(FileIo& io, std::span<const std::filesystem::path> files,
                             const std::filesystem::path& probe) {
  if (changeTimesMoveAtOnce(io, probe, files)) return;
  int64_t latest = 0;
  for (const std::filesystem::path& file : files) {
    FileIdentity id;
    if (io.identify(file, id) == 0) latest = std::max(latest, id.changedNs);
  }
  // The kernel stamps a change with the coarse clock (or a finer time, never an earlier one).
  for (int tries = 0; tries < 100; ++tries) {
    if (coarseNow() > latest) return;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace domira
