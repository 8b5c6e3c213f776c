/*
 * Commits a restore and ends one that was cut off, telling from which of the two folders is
 * present how far it got. Directory flushes stand between the steps so that no later step can
 * reach the disk before the one it relies on. Moving can be taken up again after a cut, since a
 * file already moved is no longer in the folder.
 */
#include "files/restore_stage.h"

#include <cerrno>
#include <system_error>
#include <vector>

namespace domira {

namespace {

// Looks at the entry itself without following a link, so a link to a folder counts as no folder.
bool isFolder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

bool isThere(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A path already gone is no error here, and a folder is removed only when empty.
FileStatus removeEntry(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return ec ? systemError(-ec.value(), "REMOVE " + path.filename().string()) : FileStatus::success();
}

// The entries of a folder that is really one (a link to a folder is not listed).
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder, FileStatus& status) {
  // Gathered in full before the caller moves or removes entries, so the folder does not change
  // while it is read.
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  if (ec) status = systemError(-ec.value(), "READ THE FOLDER " + folder.filename().string());
  return entries;
}

FileStatus syncDirectory(FileIo& io, const std::filesystem::path& directory) {
  if (const int r = io.syncDirectory(directory); r < 0) return systemError(r, "FLUSH THE DATA DIRECTORY");
  return FileStatus::success();
}

// Moves every file of the committed folder into the directory, then removes the folder.
FileStatus finishCommitted(FileIo& io, const std::filesystem::path& directory) {
  const std::filesystem::path committed = directory / kRestoreCommitted;
  FileStatus s = FileStatus::success();
  for (const std::filesystem::path& entry : entriesOf(committed, s))
    if (const int r = io.rename(entry, directory / entry.filename()); r < 0)
      return systemError(r, "MOVE THE RESTORED " + entry.filename().string());
  if (!s.ok()) return s;
  // The new names must be durable before the folder that held the files goes.
  if (s = syncDirectory(io, directory); !s.ok()) return s;
  if (s = removeEntry(committed); !s.ok()) return s;
  return syncDirectory(io, directory);
}

}  // namespace

FileStatus removeRestoreStaging(FileIo& io, const std::filesystem::path& directory) {
  const std::filesystem::path staging = directory / kRestoreStaging;
  if (!isThere(staging)) return FileStatus::success();
  FileStatus s = FileStatus::success();
  if (isFolder(staging))
    for (const std::filesystem::path& entry : entriesOf(staging, s))
      if (FileStatus removed = removeEntry(entry); !removed.ok()) return removed;
  if (!s.ok()) return s;
  if (s = removeEntry(staging); !s.ok()) return s;
  return syncDirectory(io, directory);
}

FileStatus endUnfinishedRestore(FileIo& io, const std::filesystem::path& directory) {
  if (FileStatus s = removeRestoreStaging(io, directory); !s.ok()) return s;
  if (!isFolder(directory / kRestoreCommitted)) return FileStatus::success();
  return finishCommitted(io, directory);
}

FileStatus commitRestore(FileIo& io, const std::filesystem::path& directory) {
  // Flushes the names inside the folder first, or the commit could outlast a power cut without its
  // files.
  if (FileStatus s = syncDirectory(io, directory / kRestoreStaging); !s.ok()) return s;
  if (const int r = io.rename(directory / kRestoreStaging, directory / kRestoreCommitted); r < 0)
    return systemError(r, "COMMIT THE RESTORE");
  // If a move reached the disk before this rename, a cut could leave a half-emptied folder under
  // its staging name, and the next start would remove the rest.
  if (FileStatus s = syncDirectory(io, directory); !s.ok()) return s;
  return finishCommitted(io, directory);
}

}  // namespace domira
