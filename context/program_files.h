// Everything the program keeps in a data directory: the record files (files/own_files.h),
// and the attachments' index files and folder (attachments/attachment_store.h). No output
// lands on one (pc/output_place.h), and a restore goes only into a directory that holds
// none.
#pragma once

#include <filesystem>
#include <string_view>

#include "pc/output_place.h"

namespace domira {

bool isProgramFileName(std::string_view name);
// The directory's own files, as every output is kept off them.
OwnFiles programFilesOf(const std::filesystem::path& directory);

}  // namespace domira
