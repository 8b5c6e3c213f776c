#include "files/file_checksum.h"

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace domira {

FileStatus checksumOfFile(FileIo& io, int fd, uint64_t& sum) {
  const int64_t size = io.size(fd);
  if (size < 0) return systemError(static_cast<int>(size), "READ THE FILE");
  const auto length = static_cast<uint64_t>(size);
  const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
  if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) return systemError(-ENOMEM, "READ THE FILE");
  // A piece at a time, small enough to stay in the processor's cache from read to hash;
  // read, not mapped, so that a disk fault is an error to report and not a signal.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::clamp<uint64_t>(length, 1, 256 << 10)));
  for (uint64_t at = 0; at < length;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), length - at));
    const long got = io.read(fd, chunk.data(), want, at);
    if (got < 0) return systemError(static_cast<int>(got), "READ THE FILE");
    if (got == 0) return systemError(-EIO, "READ THE FILE");
    XXH3_64bits_update(state.get(), chunk.data(), static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  sum = XXH3_64bits_digest(state.get());
  return FileStatus::success();
}

}  // namespace domira
