// The checksum of a whole data or memo file (XXH3, 64 bits), which the key file keeps
// at a clean close beside the data file's header: a file changed while the program was
// not running, a zeroed or altered record inside it included, is then found.
//
// Reading every file through at each start would make the start grow with the data. So
// a clean close also notes the identity of the files (identityNote()); a start that finds
// them all with the same identity trusts them at once and reads them through later, a
// piece at a time, while the program waits for a key (ChecksumInSteps).
#pragma once

#include <xxhash.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "files/file_status.h"
#include "pc/file_io.h"

namespace domira {

// Reads the first `length` bytes of the open file `fd` a piece at a time.
class ChecksumInSteps {
 public:
  ChecksumInSteps(FileIo& io, int fd, uint64_t length);
  // Reads up to `bytes` more; an error stops it for good.
  FileStatus step(size_t bytes);
  bool done() const { return at_ == length_; }
  uint64_t sum() const { return XXH3_64bits_digest(state_.get()); }

 private:
  FileIo& io_;
  int fd_;
  uint64_t length_, at_ = 0;
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state_;
};

// The checksum of bytes in memory, as checksumOfFile() sums a file that holds them.
inline uint64_t checksumOfBytes(std::span<const uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }
// Reads the open file `fd` through once, as long as it is on disk.
FileStatus checksumOfFile(FileIo& io, int fd, uint64_t& sum);
// The same for the first `length` bytes.
FileStatus checksumOfStart(FileIo& io, int fd, uint64_t length, uint64_t& sum);

// The identities of `files` as one 16-byte note, or empty when one cannot be known (a
// file system that keeps none, or times it keeps only to the second, where a change
// within the same second would not show).
std::string identityNote(FileIo& io, std::span<const std::filesystem::path> files);

// True when a change made from now on to one of `files`, whose identities were just
// noted, gets a later change time at once: their file system stamps a change made after
// a file's times were read from the fine-grained clock (multigrain timestamps). Found by
// trying on `probe`, a file of the same file system that is not among them: it is marked
// changed (FileIo::markChanged), its times read, it is marked changed again, and its
// change time then must lie beyond the coarse clock, which stood still meanwhile; a file
// system stamping from the coarse clock never gives such a time.
bool changeTimesMoveAtOnce(FileIo& io, const std::filesystem::path& probe,
                           std::span<const std::filesystem::path> files);

// Waits, at most a few clock ticks, until a change made from now on to one of `files`
// gets a later change time than the one identityNote() just noted: file times come from
// a clock that moves only every few milliseconds. No wait where changeTimesMoveAtOnce().
void waitForChangeTimeToMove(FileIo& io, std::span<const std::filesystem::path> files,
                             const std::filesystem::path& probe);

}  // namespace domira
