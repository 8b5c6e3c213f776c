#include "context/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace domira {

DirectoryLock::DirectoryLock(const std::filesystem::path& directory) {
  // Close-on-exec: a printer command the program starts must not carry the lock with it.
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + directory.string());
  int r;
  do r = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    const int error = errno;
    ::close(fd_);
    if (error == EWOULDBLOCK) throw DirectoryInUse(directory);
    throw std::system_error(error, std::generic_category(), "cannot lock " + directory.string());
  }
}

DirectoryLock::~DirectoryLock() { ::close(fd_); }

}  // namespace domira
