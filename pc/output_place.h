// Where a file written anew is put, and where no output may go.
//
// A file is written under a temporary name and renamed over the old one, so that the last
// whole copy stays until the new one is; but renaming over a device, a pipe or /dev/stdout
// would replace it with a plain file, and renaming over a symbolic link would replace the
// link.
//
// No output lands on a file the data directory keeps (a data, key, memo or journal file,
// a kept original): a report, an export or a backup written there would replace a
// register. The files are told apart by what they are, not by the name given, so that a
// relative path, a symbolic link or a second hard link to one is refused as well.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace domira {

struct OutputPlace {
  std::filesystem::path path;  // the file itself, a symbolic link followed
  bool inPlace = false;        // not a plain file: opened and written as it is, never renamed over
};

OutputPlace outputPlace(const std::filesystem::path& named);

// The files a data directory keeps, known by their names in that directory.
class OwnFiles {
 public:
  using IsOwnName = bool (*)(std::string_view name);
  OwnFiles() = default;  // no data directory: every output may go anywhere
  OwnFiles(std::filesystem::path directory, IsOwnName isOwn) : directory_(std::move(directory)), isOwn_(isOwn) {}

  // The data directory (empty for none).
  const std::filesystem::path& directory() const { return directory_; }
  // The name of the directory's own file that writing to `output` would reach, whatever
  // the way there (links followed, "..", another name for the same file), or nothing.
  std::optional<std::string> reachedBy(const std::filesystem::path& output) const;
  // "cannot write PATH: it is NAME, a file of the data directory" when reachedBy() finds one.
  std::optional<std::string> refusal(const std::filesystem::path& output) const;

 private:
  std::filesystem::path directory_;
  IsOwnName isOwn_ = nullptr;
};

}  // namespace domira
