// The backup archive: the eight data files and three memo files of a data directory in
// one tar file (ustar, written and read with libarchive). The key files stay out: they
// are rebuilt from the data files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace domira::exchange {

// "ITEMS.DAT", ..., "VALUABLE.MEM", ...: the files a backup holds, in the order it holds them.
std::vector<std::string> backedUpFileNames();
// "ITEMS.JNL", ...: the change journals, which a backup holds only for a file that could
// not be brought to a clean end first (its journal may hold changes the data file lacks).
std::vector<std::string> journalFileNames();

// True when `path` names an entry of any kind (a link too, which is not followed).
bool isPresent(const std::filesystem::path& path);

// Writes the archive of `names` in `directory` (a temporary name, flushed and renamed).
// Throws CommandFailed.
void writeBackup(const std::filesystem::path& directory, const std::vector<std::string>& names,
                 const std::filesystem::path& archive);

// Unpacks the archive into `directory`, which holds none of the files: every entry must be
// a data, memo or journal file or an attachment's (an index, or a stored file whose bytes
// have the hash its name says), and each appears under its name only when all are
// unpacked. Returns the names restored. Throws CommandFailed.
std::vector<std::string> restoreBackup(const std::filesystem::path& archive, const std::filesystem::path& directory);

}  // namespace domira::exchange
