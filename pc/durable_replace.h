// A file that takes the place of another whole or not at all, and is on the disk when it
// says so: written under a temporary name beside its place, then flushed, renamed over the
// place and the rename flushed. Every output the program writes anew (a command's result,
// a backup, a PDF) goes this way.
#pragma once

#include <filesystem>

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

}  // namespace domira
