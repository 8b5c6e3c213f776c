// Where a command's result goes: standard output, or a file named with -o that appears
// whole or not at all.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "pc/durable_replace.h"
#include "pc/file_io.h"
#include "pc/output_place.h"

namespace domira::exchange {

// Writes `bytes` to `file`, or to `standardOutput` when no file is named or the name is
// "-" (as shell commands take it; ./- names a file). A named file is
// written under a temporary name beside it, flushed and renamed, readable and writable by
// its owner only. A file that is one of `own` is refused. Throws CommandFailed.
void writeResult(const std::optional<std::filesystem::path>& file, const OwnFiles& own, std::FILE* standardOutput,
                 std::string_view bytes);
// Refuses a standard output that is one of `own` (sent there with >>). Throws CommandFailed.
void refuseOwnStandardOutput(const OwnFiles& own, std::FILE* standardOutput);
// Writes `bytes` to `standardOutput`. Throws CommandFailed.
void writeResult(std::nullopt_t, std::FILE* standardOutput, std::string_view bytes);

// A file that appears under its name whole or not at all: written under a temporary name
// beside it (owner read and write only), then flushed and renamed by commit(). Dropped
// without commit(), the temporary file is removed. A device or pipe (/dev/stdout) is
// written as it is, and a symbolic link's file is replaced, not the link. A path that
// reaches a file of `own` is refused before anything is made. Every byte, flush and rename
// goes through `io` (the real file system when null). Throws CommandFailed.
class DurableFile {
 public:
  DurableFile(std::filesystem::path path, const OwnFiles& own, FileIo* io = nullptr);
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // For a library that writes the descriptor itself.
  int fd() const { return file_.fd(); }
  const std::filesystem::path& path() const { return path_; }
  void write(std::string_view bytes);
  void commit();

 private:
  std::filesystem::path path_;
  RealFileIo realIo_;
  ReplacingFile file_;
};

// Writes `bytes` into a new file at `path` through a DurableFile.
void writeFileDurably(const std::filesystem::path& path, const OwnFiles& own, std::string_view bytes);

// "1 file", "3 files".
std::string counted(size_t n, std::string_view thing);

// Flushes the creation and renaming of files in `directory`.
void syncDirectory(const std::filesystem::path& directory);

}  // namespace domira::exchange
