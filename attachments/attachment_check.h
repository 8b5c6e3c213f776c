// The check of the attachments, for `check` and `check --repair`: every index read, every
// stored file it names found and its bytes hashed, and every stored file that no index
// names (or that an attach cut off) reported.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pc/clock.h"

namespace domira {

struct AttachmentFindings {
  std::vector<std::string> damagedIndexes;  // "ITEMS.ATT"
  struct Entry {
    std::string index;  // "ITEMS.ATT"
    uint32_t place;
    std::string name, stored;  // "tv.jpg", "ATTACHED/3a7f....jpg"
    bool missing;              // else its bytes differ from its name's hash
  };
  std::vector<Entry> faulty;
  std::vector<std::string> unreferenced;  // "ATTACHED/...", stored files no index names
  // One line per problem.
  std::vector<std::string> lines() const;
  bool clean() const { return damagedIndexes.empty() && faulty.empty() && unreferenced.empty(); }
};

// Reads and changes nothing.
AttachmentFindings checkAttachments(const std::filesystem::path& dataDirectory);

// Mends what the check found, keeping each file it changes or takes away first as
// NAME.damaged-YYYYMMDD-HHMMSS beside it: a damaged index is written anew with the lines
// that can be read; entries whose stored file is missing or damaged leave the index (a
// damaged file is kept); a stored file no index names is kept and taken away. One line
// per thing done.
std::vector<std::string> repairAttachments(const std::filesystem::path& dataDirectory, const AttachmentFindings& found,
                                           Clock& clock);

}  // namespace domira
