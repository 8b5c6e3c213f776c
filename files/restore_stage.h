// Where a restore unpacks its files before they take their places, so that a data
// directory holds either what it held before the restore or everything restored, never a
// part, whenever the restore is cut off.
//
// The files are written into the folder kRestoreStaging inside the data directory and
// checked there. The rename of that folder to kRestoreCommitted is the commit: from then on
// the restore is done, and its files are moved one by one into the directory, the folder
// removed last. Whoever takes the directory lock next (the start-up, any command) first
// ends what a cut-off restore left: a folder still staging is removed (the restore did not
// happen), a committed one has its moves finished.
#pragma once

#include <filesystem>

#include "files/file_status.h"
#include "pc/file_io.h"

namespace domira {

inline constexpr const char* kRestoreStaging = ".domira-restore";
inline constexpr const char* kRestoreCommitted = ".domira-restored";

// Removes a staging folder left behind and finishes a committed restore, each flushed.
FileStatus endUnfinishedRestore(FileIo& io, const std::filesystem::path& directory);

// Removes the staging folder and what it holds (an entry of another kind, a link under its
// name say, is removed itself and nothing it leads to).
FileStatus removeRestoreStaging(FileIo& io, const std::filesystem::path& directory);

// The commit: the staged files, each flushed already, become the restore's.
FileStatus commitRestore(FileIo& io, const std::filesystem::path& directory);

}  // namespace domira
