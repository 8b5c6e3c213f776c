#include "pc/output_place.h"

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

}  // namespace domira
