// The checks that a start which trusted the files by their identities leaves for later:
// each file read through once more and its checksum compared with the one the last clean
// close noted, a piece at a time while the program waits for a key (file_checksum.h).
// Until they are done nothing is changed: a change first finishes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "files/file_checksum.h"
#include "pc/file_handle.h"
#include "pc/file_io.h"

namespace domira {

class LaterChecks {
 public:
  struct File {
    std::filesystem::path path;
    uint64_t length;  // the bytes the checksum covers; UINT64_MAX: the whole file
    uint64_t sum;
  };
  enum class Outcome { Pending, Sound, Differs };

  explicit LaterChecks(FileIo& io) : io_(io) {}
  ~LaterChecks() { cancel(); }
  LaterChecks(const LaterChecks&) = delete;
  LaterChecks& operator=(const LaterChecks&) = delete;

  void begin(std::vector<File> files);
  bool pending() const { return !files_.empty(); }
  // Reads up to `bytes` more. Differs when a file is not as noted, cannot be read or is
  // gone; the checks end with Sound or Differs.
  Outcome step(uint64_t bytes);
  void cancel();

 private:
  FileIo& io_;
  std::vector<File> files_;  // still to check, the one under way first
  FileHandle file_;
  std::unique_ptr<ChecksumInSteps> sum_;
};

}  // namespace domira
