// export attachments -o DIR: every attachment of every register under a folder per record,
// DIR/items/TELEVISION - DEN/tv.jpg, the folder named by the record's key as the list
// shows it.
#pragma once

#include <filesystem>

#include "cli/command.h"

namespace domira::cli {

void exportAttachments(const CommandRun& run, const std::filesystem::path& into);

}  // namespace domira::cli
