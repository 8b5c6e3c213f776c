// The lock of the data directory: one copy of the program at a time. It is taken before
// any file in the directory is created, opened or emptied, and held until the object
// goes, so that a second copy started at the same moment never touches a file.
#pragma once

#include <filesystem>

#include "pc/file_handle.h"
#include "pc/file_io.h"
#include "files/file_status.h"

namespace domira {

class DirectoryLock {
 public:
  explicit DirectoryLock(FileIo* io = nullptr) : io_(io ? *io : ownIo_) {}
  ~DirectoryLock() { release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Error 32 when another copy of the program holds the directory; taking it again is
  // a no-op. Taking it ends a restore that was cut off (restore_stage.h).
  FileStatus take(const std::filesystem::path& directory);
  void release();
  bool held() const { return lock_.isOpen(); }

 private:
  RealFileIo ownIo_;
  FileIo& io_;
  FileHandle lock_;
};

}  // namespace domira
