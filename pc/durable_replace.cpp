/*
 * Puts a new file in the place of an old one in a fixed order: the bytes are flushed, the file
 * renamed, the directory flushed. ReplacingFile opens a temporary file beside the target, or the
 * place itself for an output written in place, takes bytes through write() and settles the result
 * in commit(). An empty temporary_ marks the in-place case throughout. FileIo reports negative
 * errnos, which are turned positive here.
 */
#include "pc/durable_replace.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/output_place.h"

namespace domira {

std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp-" + std::to_string(::getpid());
  return temporary;
}

namespace {
std::filesystem::path folderOf(const std::filesystem::path& path) {
  // Made absolute first, since a bare out.txt has an empty parent: in /home/u it gives /home/u.
  const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  return folder.empty() ? std::filesystem::path("/") : folder;
}
}  // namespace

int replaceDurably(FileIo& io, int fd, const std::filesystem::path& temporary, const std::filesystem::path& target) {
  // The flush comes before the rename, or a crash could leave the target's name on a file whose
  // bytes never reached the disk.
  if (const int r = io.sync(fd); r < 0) return -r;
  return renameDurably(io, temporary, target);
}

int renameDurably(FileIo& io, const std::filesystem::path& temporary, const std::filesystem::path& target) {
  if (const int r = io.rename(temporary, target); r < 0) return -r;
  return flushDirectoryOf(io, target);
}

int flushDirectoryOf(FileIo& io, const std::filesystem::path& file) {
  const int r = io.syncDirectory(folderOf(file));
  return r < 0 ? -r : 0;
}

ReplacingFile::ReplacingFile(FileIo& io, const std::filesystem::path& named) : io_(io) {
  const OutputPlace place = outputPlace(named);
  int fd;
  if (place.inPlace) {
    fd = io_.openToWrite(place.path, StreamMode{});
  } else {
    target_ = place.path;
    temporary_ = temporaryBeside(target_);
    fd = io_.open(temporary_, OpenMode::New);
  }
  openError_ = fd < 0 ? -fd : 0;
  file_ = FileHandle(io_, fd);
}

ReplacingFile::~ReplacingFile() {
  // After commit() the handle is closed, so nothing is removed here.
  if (!file_.isOpen()) return;
  file_.close();
  if (!temporary_.empty()) io_.remove(temporary_);
}

int ReplacingFile::write(std::string_view bytes) {
  if (!file_.isOpen()) return EBADF;
  for (size_t done = 0; done < bytes.size();) {
    const long n = io_.writeOn(file_.fd(), bytes.data() + done, bytes.size() - done);
    // Zero bytes written counts as EIO, or the loop would never end.
    if (n <= 0) return n < 0 ? static_cast<int>(-n) : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int ReplacingFile::commit() {
  if (!file_.isOpen()) return EBADF;
  if (temporary_.empty()) {
    int error = -io_.sync(file_.fd());
    if (error == EINVAL) error = 0;  // a pipe or terminal has nothing to flush
    if (const int r = file_.close(); r < 0 && error == 0) error = -r;
    return error;
  }
  int error = replaceDurably(io_, file_.fd(), temporary_, target_);
  if (const int r = file_.close(); r < 0 && error == 0) error = -r;
  if (error != 0) io_.remove(temporary_);
  return error;
}

}  // namespace domira
