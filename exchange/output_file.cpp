#include "exchange/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "exchange/failure.h"
#include "pc/durable_replace.h"
#include "pc/file_io.h"
#include "pc/output_place.h"

namespace domira::exchange {

namespace {

[[noreturn]] void failed(const std::string& doing, const std::filesystem::path& path, int error) {
  throw CommandFailed("cannot " + doing + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

DurableFile::DurableFile(std::filesystem::path path, const OwnFiles& own) : path_(std::move(path)) {
  if (const auto refused = own.refusal(path_)) throw CommandFailed(*refused);
  const OutputPlace place = outputPlace(path_);
  if (place.inPlace) {
    fd_ = ::open(place.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) failed("write", path_, errno);
    return;
  }
  target_ = place.path;
  temporary_ = temporaryBeside(target_);
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) failed("create", path_, errno);
}

DurableFile::~DurableFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void DurableFile::write(std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failed("write", path_, n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
}

void DurableFile::commit() {
  if (temporary_.empty()) {
    int error = ::fsync(fd_) < 0 ? errno : 0;
    if (error == EINVAL) error = 0;  // a pipe or terminal has nothing to flush
    if (::close(fd_) < 0 && error == 0) error = errno;
    fd_ = -1;
    if (error != 0) failed("write", path_, error);
    return;
  }
  RealFileIo io;
  int error = replaceDurably(io, fd_, temporary_, target_);
  if (::close(fd_) < 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    ::unlink(temporary_.c_str());
    failed("write", path_, error);
  }
}

std::string counted(size_t n, std::string_view thing) {
  return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

void syncDirectory(const std::filesystem::path& directory) { RealFileIo().syncDirectory(directory); }

void writeFileDurably(const std::filesystem::path& path, const OwnFiles& own, std::string_view bytes) {
  DurableFile file(path, own);
  file.write(bytes);
  file.commit();
}

void writeResult(const std::optional<std::filesystem::path>& file, const OwnFiles& own, std::FILE* standardOutput,
                 std::string_view bytes) {
  if (file && *file != "-") return writeFileDurably(*file, own, bytes);
  refuseOwnStandardOutput(own, standardOutput);
  writeResult(std::nullopt, standardOutput, bytes);
}

void refuseOwnStandardOutput(const OwnFiles& own, std::FILE* standardOutput) {
  if (const auto ownFile = own.reachedBy("/dev/fd/" + std::to_string(::fileno(standardOutput))))
    throw CommandFailed("cannot write the standard output: it is " + *ownFile + ", a file of the data directory");
}

void writeResult(std::nullopt_t, std::FILE* standardOutput, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), standardOutput) != bytes.size() || std::fflush(standardOutput) != 0)
    throw CommandFailed(std::string("cannot write the standard output: ") + std::strerror(errno));
}

}  // namespace domira::exchange
