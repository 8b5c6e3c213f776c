// The household the claim report is made for: its name and address, asked once and kept
// in HOUSEHOLD.TXT in the data directory (UTF-8, one "name:" line and up to three
// "address:" lines), which no register's file holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/file_io.h"

namespace domira {

inline constexpr const char* kHouseholdFile = "HOUSEHOLD.TXT";
inline constexpr size_t kHouseholdAddressLines = 3;
// Far more than a name and three address lines take; a restore refuses a longer file.
inline constexpr uint64_t kLongestHouseholdFile = 64 * 1024;

struct Household {
  std::string name;
  std::vector<std::string> address;  // up to three lines
  bool operator==(const Household&) const = default;
};

// Both go through `io`, the real file system when null; neither through a link.
// Nothing when the file is not there (the household was never asked for) or cannot be read.
std::optional<Household> readHousehold(const std::filesystem::path& dataDirectory, FileIo* io = nullptr);
// Written beside the file, flushed and put in its place, owner-only. False, with `why` set,
// when it cannot be.
bool saveHousehold(const std::filesystem::path& dataDirectory, const Household& household, std::string& why,
                   FileIo* io = nullptr);

}  // namespace domira
