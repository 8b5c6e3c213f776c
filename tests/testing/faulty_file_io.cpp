/*
 * Passes file calls on to the real file system until a planned fault comes due. Each changing call
 * first asks nextChange, which counts it and rules whether it goes through, fails or is cut in
 * half; reads, size and lock only ask whether the process is already dead. Once a killing fault
 * has struck, every call returns -EIO and the count stands still.
 */
#include "testing/faulty_file_io.h"

#include <cerrno>

namespace domira {

FaultyFileIo::Verdict FaultyFileIo::nextChange(bool isWrite) {
  if (dead()) return Verdict::Fail;
  ++calls_;
  if (failNext_) {
    failNext_ = false;
    return Verdict::Fail;
  }
  // Counting starts at 1, so the default strikeAt_ of 0 is never reached.
  if (calls_ != strikeAt_ || fault_ == Fault::None) return Verdict::Go;
  if (tearsWrites() && !isWrite) {
    // Planned for call 3, a sync, the fault moves to call 4, and on until a write comes.
    ++strikeAt_;  // only a write can be cut short
    return Verdict::Go;
  }
  struck_ = true;
  if (fault_ == Fault::ShortWrite) failNext_ = true;
  // A torn write returns before killed() is run: the caller must store its half first, then report
  // the kill.
  if (tearsWrites()) return Verdict::Half;
  if (dead()) killed();
  return Verdict::Fail;
}

namespace {
int faultErrno(bool killed) { return killed ? -EIO : -ENOSPC; }
}  // namespace

int FaultyFileIo::open(const std::filesystem::path& path, OpenMode mode) {
  if (dead()) return -EIO;
  // Only an open that creates a file counts as a change; the other modes pass uncounted.
  const bool creates = mode == OpenMode::Fresh || mode == OpenMode::New;
  if (creates && nextChange() != Verdict::Go) return faultErrno(dead());
  return creates ? changed(RealFileIo::open(path, mode)) : RealFileIo::open(path, mode);
}

long FaultyFileIo::read(int fd, void* into, size_t count, uint64_t offset) {
  return dead() ? -EIO : RealFileIo::read(fd, into, count, offset);
}

long FaultyFileIo::write(int fd, const void* from, size_t count, uint64_t offset) {
  switch (nextChange(true)) {
    case Verdict::Go: return changed(RealFileIo::write(fd, from, count, offset));
    case Verdict::Half: {
      // Of 9 bytes 4 are stored. A single byte has no half, so nothing is written and the call
      // fails with -ENOSPC.
      const long n = count < 2 ? faultErrno(false) : RealFileIo::write(fd, from, count / 2, offset);
      if (dead()) killed();
      return n;
    }
    case Verdict::Fail: break;
  }
  return faultErrno(dead());
}

long FaultyFileIo::writeOn(int fd, const void* from, size_t count) {
  switch (nextChange(true)) {
    case Verdict::Go: return changed(RealFileIo::writeOn(fd, from, count));
    case Verdict::Half: {
      const long n = count < 2 ? faultErrno(false) : RealFileIo::writeOn(fd, from, count / 2);
      if (dead()) killed();
      return n;
    }
    case Verdict::Fail: break;
  }
  return faultErrno(dead());
}

int FaultyFileIo::sync(int fd) { return nextChange() == Verdict::Go ? changed(RealFileIo::sync(fd)) : faultErrno(dead()); }

int FaultyFileIo::truncate(int fd, uint64_t length) {
  return nextChange() == Verdict::Go ? changed(RealFileIo::truncate(fd, length)) : faultErrno(dead());
}

int64_t FaultyFileIo::size(int fd) { return dead() ? -EIO : RealFileIo::size(fd); }

int FaultyFileIo::lock(int fd) { return dead() ? -EIO : RealFileIo::lock(fd); }

int FaultyFileIo::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return nextChange() == Verdict::Go ? changed(RealFileIo::rename(from, to)) : faultErrno(dead());
}

int FaultyFileIo::remove(const std::filesystem::path& path) {
  return nextChange() == Verdict::Go ? changed(RealFileIo::remove(path)) : faultErrno(dead());
}

int FaultyFileIo::syncDirectory(const std::filesystem::path& directory) {
  return nextChange() == Verdict::Go ? changed(RealFileIo::syncDirectory(directory)) : faultErrno(dead());
}

}  // namespace domira
