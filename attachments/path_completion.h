// Tab in the path of a file to attach completes it as a shell does: a leading ~ is the
// home folder, a name begun in a folder is completed when one entry starts so (with a /
// after a folder), and as far as all of them agree when several do.
#pragma once

#include <string>
#include <vector>

namespace domira {

struct PathCompletion {
  std::string path;                  // the path completed as far as it can be
  std::vector<std::string> matches;  // the entries that start as typed, sorted
};

PathCompletion completePath(const std::string& typed, const std::string& home);

// The path as typed, with a leading ~ made the home folder.
std::string expandedPath(const std::string& typed, const std::string& home);

}  // namespace domira
