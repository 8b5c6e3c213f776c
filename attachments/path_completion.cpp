/*
 * Completes a typed path by splitting it at the last slash, listing the folder before it and
 * extending the name after it as far as the matching entries agree. Only the listing uses the
 * expanded home folder, so the result keeps a ~/ as typed.
 */
#include "attachments/path_completion.h"

#include <algorithm>
#include <filesystem>

namespace domira {

std::string expandedPath(const std::string& typed, const std::string& home) {
  if (typed == "~" || typed.starts_with("~/")) return home + typed.substr(1);
  return typed;
}

PathCompletion completePath(const std::string& typed, const std::string& home) {
  PathCompletion out{typed, {}};
  const size_t slash = typed.rfind('/');
  const std::string folderTyped = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
  const std::string begun = slash == std::string::npos ? typed : typed.substr(slash + 1);
  const std::string folder = folderTyped.empty() ? "." : expandedPath(folderTyped, home);
  std::error_code e;
  std::vector<std::pair<std::string, bool>> found;  // name, is a folder
  for (const auto& entry : std::filesystem::directory_iterator(folder, e)) {
    const std::string name = entry.path().filename().string();
    // Hidden entries are offered only when the typed name itself starts with a dot.
    if (!name.starts_with(begun) || (name.starts_with('.') && !begun.starts_with('.'))) continue;
    found.emplace_back(name, entry.is_directory(e));
  }
  std::sort(found.begin(), found.end());
  for (const auto& [name, isFolder] : found) out.matches.push_back(name + (isFolder ? "/" : ""));
  if (out.matches.empty()) return out;
  // Starts from the first match and cuts it at each difference: "photo.jpg" and "photos/" leave
  // "photo".
  std::string common = out.matches.front();
  for (const std::string& m : out.matches) {
    size_t n = 0;
    while (n < common.size() && n < m.size() && common[n] == m[n]) ++n;
    common.resize(n);
  }
  out.path = folderTyped + common;
  return out;
}

}  // namespace domira
