/*
 * Copies a file byte for byte under a time-stamped name beside it. keepOriginal claims a free name
 * first, then copyWhole fills it and flushes the data, and last the directory is flushed. When a
 * name is already taken, sameBytes decides whether that copy will do or the next name is tried.
 */
#include "files/kept_original.h"

#include <cerrno>
#include <algorithm>
#include <vector>

namespace domira {

std::string keptOriginalName(const std::filesystem::path& file, ClockReading now) {
  return file.filename().string() + ".damaged-" + fileTimeStamp(now);
}

namespace {
FileStatus copyWhole(FileIo& io, int from, int to) {
  const int64_t size = io.size(from);
  if (size < 0) return systemError(static_cast<int>(size), "READ THE DAMAGED FILE");
  // The size only sets the buffer, at most 1 MiB; the copy runs until a read gives 0. An empty
  // file still gets one byte, so that read asks for something.
  std::vector<char> chunk(static_cast<size_t>(std::clamp<int64_t>(size, 1, 1 << 20)));
  for (uint64_t at = 0;;) {
    const long got = io.read(from, chunk.data(), chunk.size(), at);
    if (got < 0) return systemError(static_cast<int>(got), "READ THE DAMAGED FILE");
    if (got == 0) break;
    for (long done = 0; done < got;) {
      const long n = io.write(to, chunk.data() + done, static_cast<size_t>(got - done), at + done);
      if (n < 0) return systemError(static_cast<int>(n), "KEEP THE DAMAGED FILE");
      // A write that takes nothing would repeat this loop forever, so it counts as an I/O error.
      if (n == 0) return systemError(-EIO, "KEEP THE DAMAGED FILE");
      done += n;
    }
    at += static_cast<uint64_t>(got);
  }
  if (const int r = io.sync(to); r < 0) return systemError(r, "KEEP THE DAMAGED FILE");
  return FileStatus::success();
}

}  // namespace

bool sameBytes(FileIo& io, const std::filesystem::path& a, const std::filesystem::path& b) {
  const int x = io.open(a, OpenMode::Existing);
  const int y = x < 0 ? -1 : io.open(b, OpenMode::Existing);
  // A file that cannot be opened or read counts as different, which costs at most another copy.
  bool same = x >= 0 && y >= 0 && io.size(x) == io.size(y);
  std::vector<char> bx(1 << 16), by(1 << 16);
  for (uint64_t at = 0; same;) {
    const long nx = io.read(x, bx.data(), bx.size(), at), ny = io.read(y, by.data(), by.size(), at);
    same = nx >= 0 && nx == ny && std::equal(bx.begin(), bx.begin() + nx, by.begin());
    if (nx <= 0) break;
    at += static_cast<uint64_t>(nx);
  }
  if (x >= 0) io.close(x);
  if (y >= 0) io.close(y);
  return same;
}

FileStatus keepOriginal(FileIo& io, const std::filesystem::path& file, ClockReading now,
                        std::filesystem::path& kept) {
  const std::filesystem::path directory = file.parent_path();
  const std::string name = keptOriginalName(file, now);
  // Starting at -EEXIST enters the loop; any other error ends it, and after "-99" the -EEXIST
  // itself is reported.
  int to = -EEXIST;
  for (int copy = 1; to == -EEXIST && copy < 100; ++copy) {
    kept = directory / (copy == 1 ? name : name + "-" + std::to_string(copy));
    to = io.open(kept, OpenMode::New);
    // The same original kept a moment ago (by the repair that came before) is not kept twice.
    if (to == -EEXIST && sameBytes(io, file, kept)) return FileStatus::success();
  }
  if (to < 0) return systemError(to, "KEEP THE DAMAGED FILE");
  const int from = io.open(file, OpenMode::Existing);
  FileStatus s = from < 0 ? systemError(from, "READ THE DAMAGED FILE") : copyWhole(io, from, to);
  if (from >= 0) io.close(from);
  io.close(to);
  if (s.ok()) {
    // The new name must outlast a power cut too; a bare file name has an empty parent, hence ".".
    if (const int r = io.syncDirectory(directory.empty() ? "." : directory); r < 0)
      s = systemError(r, "KEEP THE DAMAGED FILE");
  }
  if (!s.ok()) io.remove(kept);
  return s;
}

}  // namespace domira
