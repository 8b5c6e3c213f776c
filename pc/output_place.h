// Where a file written anew is put. A file is written under a temporary name and renamed
// over the old one, so that the last whole copy stays until the new one is; but renaming
// over a device, a pipe or /dev/stdout would replace it with a plain file, and renaming
// over a symbolic link would replace the link.
#pragma once

#include <filesystem>

namespace domira {

struct OutputPlace {
  std::filesystem::path path;  // the file itself, a symbolic link followed
  bool inPlace = false;        // not a plain file: opened and written as it is, never renamed over
};

OutputPlace outputPlace(const std::filesystem::path& named);

}  // namespace domira
