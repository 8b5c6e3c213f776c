#include "pc/output_place.h"

#include <sys/stat.h>

#include <system_error>

namespace domira {

OutputPlace outputPlace(const std::filesystem::path& named) {
  std::error_code ec;
  const auto target = std::filesystem::status(named, ec);
  if (ec || !std::filesystem::exists(target)) return {named, false};
  // A folder of that name is no place to write in: the rename is refused and says so.
  if (std::filesystem::is_directory(target)) return {named, false};
  if (!std::filesystem::is_regular_file(target)) return {named, true};
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(named, ec))) return {named, false};
  const auto resolved = std::filesystem::canonical(named, ec);
  return {ec ? named : resolved, false};
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::optional<std::string> OwnFiles::reachedBy(const std::filesystem::path& output) const {
  if (!isOwn_) return std::nullopt;
  const std::filesystem::path folder = directory_.empty() ? "." : directory_;
  struct stat directory {};
  if (::stat(folder.c_str(), &directory) != 0) return std::nullopt;
  std::error_code ec;
  // A file that is there: by what it is, whatever names lead to it. An own folder (the
  // attachments') is looked into as well.
  struct stat reached {};
  if (::stat(output.c_str(), &reached) == 0 && S_ISREG(reached.st_mode)) {
    const auto found = [&](const std::filesystem::path& entry) {
      struct stat own {};
      return ::lstat(entry.c_str(), &own) == 0 && sameFile(own, reached);
    };
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!isOwn_(name)) continue;
      if (found(it->path())) return name;
      if (!it->is_symlink(ec) && it->is_directory(ec))
        for (std::filesystem::directory_iterator in(it->path(), ec), inEnd; !ec && in != inEnd; in.increment(ec))
          if (found(in->path())) return name + "/" + in->path().filename().string();
    }
  }
  // A file not there yet (a journal the next start makes) that the output would create
  // under an own name or inside an own folder, through links to the directory or to the name.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(output, ec), ec);
  if (ec) return std::nullopt;
  for (std::filesystem::path inside = resolved; inside.has_relative_path() && inside != inside.parent_path();
       inside = inside.parent_path()) {
    struct stat parent {};
    if (::stat(inside.parent_path().c_str(), &parent) == 0 && sameFile(parent, directory))
      return isOwn_(inside.filename().string()) ? std::optional(resolved.lexically_relative(inside.parent_path()).string())
                                                : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> OwnFiles::refusal(const std::filesystem::path& output) const {
  const auto own = reachedBy(output);
  if (!own) return std::nullopt;
  return "cannot write " + output.string() + ": it is " + *own + ", a file of the data directory";
}

}  // namespace domira
