// A file system held in memory, for the fuzz target and for tests that open many damaged
// copies: the same calls as the real one, with none of their cost. Files are named by
// their whole path; there are no directories and no links.
//
// Key files are LMDB's, which does its own I/O on the real disk, so remove() also removes
// a real file of that name (as BUILD does before it writes a key file anew).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/file_io.h"

namespace domira {

class MemoryFileIo : public FileIo {
 public:
  // The bytes of a file, made or replaced; nothing when there is no such file.
  void put(const std::filesystem::path& path, std::vector<uint8_t> bytes);
  const std::vector<uint8_t>* bytesOf(const std::filesystem::path& path) const;
  void clear();  // every file gone; descriptors still open read and write what they had

  int open(const std::filesystem::path& path, OpenMode mode) override;
  int close(int fd) override;
  long read(int fd, void* into, size_t count, uint64_t offset) override;
  long write(int fd, const void* from, size_t count, uint64_t offset) override;
  int sync(int) override { return 0; }
  int truncate(int fd, uint64_t length) override;
  int64_t size(int fd) override;
  int lock(int fd) override;
  int lockDirectory(const std::filesystem::path& directory) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int remove(const std::filesystem::path& path) override;
  int syncDirectory(const std::filesystem::path&) override { return 0; }
  // A library's files are on the disk.
  FileIo& forLibraryFiles() override { return disk_; }

 private:
  struct File {
    std::vector<uint8_t> bytes;
    int lockedBy = -1;
  };
  std::shared_ptr<File> fileOf(int fd) const;
  int descriptorFor(std::shared_ptr<File> file);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<int, std::shared_ptr<File>> open_;
  int nextFd_ = 3;
  RealFileIo disk_;
};

}  // namespace domira
