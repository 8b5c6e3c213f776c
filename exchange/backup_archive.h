// The backup archive: the eight data files and three memo files of a data directory in
// one tar file (ustar, written and read with libarchive). The key files stay out: they
// are rebuilt from the data files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/file_io.h"
#include "pc/output_place.h"

namespace domira::exchange {

// "ITEMS.DAT", ..., "VALUABLE.MEM", ...: the files a backup holds, in the order it holds them.
std::vector<std::string> backedUpFileNames();
// "ITEMS.JNL", ...: the change journals, which a backup holds only for a file that could
// not be brought to a clean end first (its journal may hold changes the data file lacks).
std::vector<std::string> journalFileNames();

// True when `path` names an entry of any kind (a link too, which is not followed).
bool isPresent(const std::filesystem::path& path);

// Writes the archive of `names` in `directory` (a temporary name, flushed and renamed),
// each file read in blocks as it goes into the archive, never whole. The archive may not
// land on a file of `own`. Throws CommandFailed.
void writeBackup(const std::filesystem::path& directory, const std::vector<std::string>& names,
                 const std::filesystem::path& archive, const OwnFiles& own, FileIo* io = nullptr);

// Restores the archive into `directory`, which holds no file of the program, all or
// nothing. Every entry is judged before any is written: a data, memo or journal file, or an
// attachment's (an index, a stored file whose bytes must have the hash its name says), by its
// own name (no folder, no link, no name that leads elsewhere), once, a plain file not
// sparse, no longer than its data file's header can account for, a memo or journal only
// with its data file, all fitting on the disk. They are then unpacked into a folder
// inside the directory (restore_stage.h), opened there as the program opens them (a
// journal's changes made), checked in full, and moved in only when every one passes.
// Returns the names restored. Throws CommandFailed, with the directory as it was.
// Both read and write every byte through `io` (the real file system when null).
std::vector<std::string> restoreBackup(const std::filesystem::path& archive, const std::filesystem::path& directory,
                                       FileIo* io = nullptr);

}  // namespace domira::exchange
