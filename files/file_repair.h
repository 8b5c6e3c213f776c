// The repair of a data directory: what the start-up mends, and also what it refuses where
// the records can be saved. For each of the eight files, after the check has read it:
//  - the last run's unfinished change is done again, as the start-up does;
//  - a data file cut short keeps its whole records (the cut one is dropped), and one
//    longer than its header says keeps every whole record place;
//  - a stored key definition that is not the file's own is written again;
//  - live records with a foreign status or unreadable fields get a sound status and those
//    fields blank; of records with one key value in a key that refuses that, the first
//    stays and the others are deleted;
//  - a missing or foreign memo file is made anew, empty;
//  - then BUILD: the counts and the deleted chain from the places marked deleted, memo
//    links to slots not their own cleared, the memo free chain, and the key file anew.
// Before a data or memo file changes, its original is kept beside it (owner-only, named
// like it with ".damaged-YYYYMMDD-HHMMSS" appended); a copy of a file that did not change
// is not kept. A file whose records cannot be read at all (not one of ours, another
// record layout) is left as it is.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "files/file_check.h"

namespace domira {

class FileIo;

struct DirectoryRepair {
  DirectoryCheck before;
  std::vector<std::string> done;  // what was changed, one line each
  DirectoryCheck after;
  bool ok() const { return after.clean(); }
};

// `io` is the file system for the repair's own writes and the record files (the real one
// when null); `clock` stamps the kept originals and the headers.
DirectoryRepair repairDirectory(const std::filesystem::path& directory, Clock& clock, FileIo* io = nullptr);

}  // namespace domira
