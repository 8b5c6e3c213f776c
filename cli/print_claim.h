// print claim [--register items|valuables|all] [--room ROOM] [--insured] --pdf FILE: the
// claim report, which is made as a PDF only. The print command hands it here.
#pragma once

#include <string>

#include "cli/command.h"

namespace domira {
class RecordFile;
}

namespace domira::cli {

struct ClaimArguments {
  std::string registers;  // items, valuables or all (the default)
  std::string room;
  bool insured = false;
  bool given() const { return !registers.empty() || !room.empty() || insured; }
};

inline constexpr std::string_view kClaimReport = "claim";

// The claim report's options on the print command.
void declareClaimArguments(CLI::App& command, ClaimArguments& arguments);

// Opens a file that a report reads, as the print command does.
using OpenToPrint = void (*)(RecordFile& file, std::FILE* err);

int printClaim(const CommandRun& run, const ClaimArguments& arguments, const std::string& pdf,
               const std::string& printer, OpenToPrint openToPrint);

}  // namespace domira::cli
