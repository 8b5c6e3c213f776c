// A file that takes the place of another whole or not at all, and is on the disk when it
// says so: written under a temporary name beside its place, then flushed, renamed over the
// place and the rename flushed. Every output the program writes anew (a command's result,
// a backup, a PDF) goes this way.
#pragma once

#include <filesystem>
#include <string_view>

#include "pc/file_handle.h"
#include "pc/file_io.h"

namespace domira {

// The temporary name a replacement of `target` is written under, beside it.
std::filesystem::path temporaryBeside(const std::filesystem::path& target);

// Flushes what was written to `fd` (the file `temporary`), renames it over `target` and
// flushes the directory that holds them. Returns 0, or the errno of the step that failed
// (the temporary file is then left for the caller to remove). `fd` stays open.
int replaceDurably(FileIo& io, int fd, const std::filesystem::path& temporary, const std::filesystem::path& target);

// The two steps of replaceDurably() after the flush of the bytes, for a caller that
// closes the file in between: the rename made durable, and the entry of a file made under
// its own name. Each returns 0 or errno.
int renameDurably(FileIo& io, const std::filesystem::path& temporary, const std::filesystem::path& target);
int flushDirectoryOf(FileIo& io, const std::filesystem::path& file);

// An output written anew through `io` that appears whole: the file `named` (a symbolic
// link's file, not the link) is written under a temporary name beside it and takes its
// place at commit(); a device or pipe (outputPlace()) is written as it is. Dropped
// without commit(), the temporary file is removed. Each call gives 0 or an errno.
class ReplacingFile {
 public:
  ReplacingFile(FileIo& io, const std::filesystem::path& named);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Why the file could not be made (0 when it was), and whether that was the temporary.
  int openError() const { return openError_; }
  bool inPlace() const { return temporary_.empty(); }
  // For a library that writes the descriptor itself.
  int fd() const { return file_.fd(); }
  int write(std::string_view bytes);
  // Flushes, closes and renames, the rename flushed; a pipe or terminal has nothing to
  // flush. On a failure the temporary file is gone.
  int commit();

 private:
  FileIo& io_;
  std::filesystem::path target_, temporary_;  // none when written in place
  FileHandle file_;
  int openError_ = 0;
};

}  // namespace domira
