/*
 * Delivers a command's bytes to a named file or to standard output, turning failures into
 * CommandFailed. For a file, DurableFile checks the path against the data directory's own files,
 * opens its ReplacingFile, takes the writes and makes them final in commit(). An exception before
 * commit() leaves the target as it was, because the destructor drops the temporary file. Standard
 * output gets the same ownership check, but bytes already sent there cannot be taken back.
 */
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

namespace {
// The own-file refusal comes before anything is made.
const std::filesystem::path& refusingOwn(const std::filesystem::path& path, const OwnFiles& own) {
  if (const auto refused = own.refusal(path)) throw CommandFailed(*refused);
  return path;
}
}  // namespace

// path_ and realIo_ must stay declared ahead of file_, whose construction uses both. refusingOwn
// runs as an argument, so a refusal throws before file_ exists.
DurableFile::DurableFile(std::filesystem::path path, const OwnFiles& own, FileIo* io)
    : path_(std::move(path)), file_(io ? *io : realIo_, refusingOwn(path_, own)) {
  if (const int error = file_.openError()) failed(file_.inPlace() ? "write" : "create", path_, error);
}

DurableFile::~DurableFile() = default;

void DurableFile::write(std::string_view bytes) {
  if (const int error = file_.write(bytes)) failed("write", path_, error);
}

void DurableFile::commit() {
  if (const int error = file_.commit()) failed("write", path_, error);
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

// The /dev/fd path leads from the open descriptor to whatever file the shell attached.
void refuseOwnStandardOutput(const OwnFiles& own, std::FILE* standardOutput) {
  if (const auto ownFile = own.reachedBy("/dev/fd/" + std::to_string(::fileno(standardOutput))))
    throw CommandFailed("cannot write the standard output: it is " + *ownFile + ", a file of the data directory");
}

// Flushing here brings out errors that buffering would otherwise hide until exit.
void writeResult(std::nullopt_t, std::FILE* standardOutput, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), standardOutput) != bytes.size() || std::fflush(standardOutput) != 0)
    throw CommandFailed(std::string("cannot write the standard output: ") + std::strerror(errno));
}

}  // namespace domira::exchange
