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

DurableFile::DurableFile(std::filesystem::path path, const OwnFiles& own, FileIo* io)
    : path_(std::move(path)), io_(io ? *io : realIo_) {
  if (const auto refused = own.refusal(path_)) throw CommandFailed(*refused);
  const OutputPlace place = outputPlace(path_);
  int error = 0;
  if (place.inPlace) {
    file_ = FileHandle(io_, error = io_.openToWrite(place.path, StreamMode{}));
    if (error < 0) failed("write", path_, -error);
    return;
  }
  target_ = place.path;
  temporary_ = temporaryBeside(target_);
  file_ = openFile(io_, temporary_, OpenMode::New, error);
  if (error < 0) failed("create", path_, -error);
}

DurableFile::~DurableFile() {
  if (!file_.isOpen()) return;
  file_.close();
  if (!temporary_.empty()) io_.remove(temporary_);
}

void DurableFile::write(std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const long n = io_.writeOn(file_.fd(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) failed("write", path_, n < 0 ? static_cast<int>(-n) : EIO);
    done += static_cast<size_t>(n);
  }
}

void DurableFile::commit() {
  if (temporary_.empty()) {
    int error = -io_.sync(file_.fd());
    if (error == EINVAL) error = 0;  // a pipe or terminal has nothing to flush
    if (const int r = file_.close(); r < 0 && error == 0) error = -r;
    if (error != 0) failed("write", path_, error);
    return;
  }
  int error = replaceDurably(io_, file_.fd(), temporary_, target_);
  if (const int r = file_.close(); r < 0 && error == 0) error = -r;
  if (error != 0) {
    io_.remove(temporary_);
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
