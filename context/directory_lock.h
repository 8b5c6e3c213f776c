// The lock that keeps one data directory to one process: the full-screen program and every
// command take it before they touch a file there, so that a command never reads or writes
// files that a running program is changing. It is an advisory lock on the directory itself,
// so it leaves no file behind, and the system lets it go however the process ends.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace domira {

// Another process holds the directory.
struct DirectoryInUse : std::runtime_error {
  explicit DirectoryInUse(const std::filesystem::path& directory)
      : std::runtime_error("the data directory " + directory.string() +
                           " is in use by another copy of the program") {}
};

class DirectoryLock {
 public:
  // Takes the lock without waiting: throws DirectoryInUse while another process holds it,
  // and std::system_error when the directory cannot be opened.
  explicit DirectoryLock(const std::filesystem::path& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

}  // namespace domira
