#include "files/directory_lock.h"

#include <cerrno>

#include "files/record_file.h"
#include "files/restore_stage.h"

namespace domira {

FileStatus DirectoryLock::take(const std::filesystem::path& directory) {
  if (held()) return FileStatus::success();
  const int fd = io_.lockDirectory(directory);
  if (fd == -EWOULDBLOCK || fd == -EAGAIN)
    return fileError(file_error::FileInUse, "DATA DIRECTORY IS IN USE BY ANOTHER COPY OF THE PROGRAM");
  if (fd < 0) return systemError(fd, "LOCK THE DATA DIRECTORY");
  lock_ = FileHandle(io_, fd);
  // A restore cut off part way is ended before anything else looks at the files.
  if (FileStatus s = endUnfinishedRestore(io_, directory); !s.ok()) {
    release();
    return s;
  }
  return FileStatus::success();
}

void DirectoryLock::release() {
  lock_.close();
}

}  // namespace domira
