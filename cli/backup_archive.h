// The backup archive: the eight data files and three memo files of a data directory in
// one tar file (ustar, written and read with libarchive). The key files stay out: they
// are rebuilt from the data files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace domira::cli {

// "ITEMS.DAT", ..., "VALUABLE.MEM", ...: the files a backup holds, in the order it holds them.
std::vector<std::string> backedUpFileNames();

// Writes the archive of the files of `directory` that exist (a temporary name, flushed and
// renamed). Returns the names it holds. Throws CommandFailed, also when none exists.
std::vector<std::string> writeBackup(const std::filesystem::path& directory, const std::filesystem::path& archive);

// Unpacks the archive into `directory`, which holds none of the files: every entry must be
// one of them, and each appears under its name only when all are unpacked. Returns the
// names restored. Throws CommandFailed.
std::vector<std::string> restoreBackup(const std::filesystem::path& archive, const std::filesystem::path& directory);

}  // namespace domira::cli
