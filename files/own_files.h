// The names of the files the program keeps in a data directory: for each of the eight files
// its data file, key file, change journal and (for three) memo file, a data file being
// made ("ITEMS.DAT.new"), and the originals a repair keeps ("ITEMS.DAT.damaged-...").
// Nothing else in the directory is the program's: a report file, an export, a file of the
// user's.
#pragma once

#include <string_view>

namespace domira {

bool isOwnFileName(std::string_view name);

}  // namespace domira
