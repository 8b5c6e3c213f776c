// Before a repair drops any byte of a file, the file is kept whole beside it under
// NAME.damaged-YYYYMMDD-HHMMSS (owner read and write only), the time taken from the
// program's clock, so that nothing is ever repaired away. A second copy within the same
// second gets "-2", "-3", ... after its time rather than writing over the first, unless it
// holds the same bytes.
#pragma once

#include <filesystem>
#include <string>

#include "pc/clock.h"
#include "pc/file_io.h"
#include "files/file_status.h"

namespace domira {

// "VALUABLE.MEM.damaged-20261222-101500" for VALUABLE.MEM at 10:15:00 on 22 December 2026.
std::string keptOriginalName(const std::filesystem::path& file, ClockReading now);

// True when the two files hold the same bytes.
bool sameBytes(FileIo& io, const std::filesystem::path& a, const std::filesystem::path& b);

// Copies `file` to its kept name in the same directory, durably, and gives the copy's
// path in `kept`. Nothing is changed when it fails.
FileStatus keepOriginal(FileIo& io, const std::filesystem::path& file, ClockReading now,
                        std::filesystem::path& kept);

}  // namespace domira
