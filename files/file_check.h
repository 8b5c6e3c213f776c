// The check of a data directory: every data file, key file and memo file read through and
// compared with the record layouts and with one another, each problem named with its
// file and record (or memo slot). The check only reads; it opens nothing for writing and
// takes no lock of its own (the caller holds the directory).
//
// What it reads for each of the eight files:
//  - the data file's header against its length and its counts, and its field and key
//    definitions against the layout;
//  - the chain of deleted places (every link inside the file, marked deleted, no loop, and
//    every deleted place on it);
//  - every live record: a status this program writes, and fields that can be read (packed
//    decimals of digits with a sign, day numbers inside the calendar);
//  - the key file: exactly the keyed live records, each under its key value, and no
//    duplicate in a key that refuses them;
//  - the memo file: each memo link of a live record naming a slot in use by that record,
//    no slot named twice, and a sound free chain;
//  - the change journal: a run that did not end normally leaves changes that the next
//    start makes again, so the files are not yet what they will be.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/fields.h"
#include "pc/file_io.h"

namespace domira {

// What one file's check found, besides the lines it reports: the facts a repair acts on.
struct FileFindings {
  bool dataMissing = false;        // no data file (the start-up creates it)
  bool memoMissing = false;        // a file with a memo whose memo file is not there
  bool memoForeign = false;        // a memo file that is not one of ours
  std::string unusable;            // why the data file's records cannot be read at all
  bool keyDefinitionDiffers = false;
  bool headerNamesDiffer = false;  // attributes, names, prefixes, memo sizes or reserved bytes
  uint32_t countedPlaces = 0;      // the header's highest record number
  uint32_t wholePlaces = 0;        // whole places the file's length holds
  uint64_t bytesAfterPlaces = 0;   // bytes after the last whole place
  std::vector<uint32_t> unsoundPlaces;  // live records with a foreign status or unreadable fields, or never written
  std::vector<uint32_t> duplicates;     // records whose key value an earlier record holds, where the key refuses that
  bool unfinishedAddition = false; // bytes of at most one place after the counted ones
  bool chainBroken = false;        // the deleted chain does not hold exactly the deleted places
  bool countsWrong = false;        // the header's counts are not the places'
  bool memoNeedsBuild = false;     // the memo free chain, slots no record owns, an unfinished slot
  bool journalPending = false;     // the journal is in use or unreadable: the next start mends
  bool keysDiffer = false;         // the key file is missing or does not list exactly the keyed records
  std::vector<uint32_t> strayMemoLinks;  // live records whose memo link is not to a slot of their own
};

struct FileCheck {
  const FileDef* def = nullptr;
  uint32_t records = 0;              // live records read
  std::vector<std::string> lines;    // one per problem, "ITEMS.DAT record 12: ..."
  size_t problems = 0;               // every problem, also those beyond the lines shown
  std::vector<std::string> notes;    // what is not damage, as the start-up makes it: a key file not there
  FileFindings findings;
};

struct DirectoryCheck {
  std::vector<FileCheck> files;  // the eight, in the order the start-up opens them

  size_t problems() const;
  bool clean() const { return problems() == 0; }
  std::vector<std::string> lines() const;
  std::vector<std::string> notes() const;
  // "8 files checked, 120 records: no problems" or "... 3 problems in 2 files".
  std::string summary() const;
};

// Every file is read through `io` (the real file system when null), for reading only.
FileCheck checkFile(const FileDef& def, const std::filesystem::path& directory, FileIo* io = nullptr);
DirectoryCheck checkDirectory(const std::filesystem::path& directory, FileIo* io = nullptr);

// The fields of a live record that cannot be read: a packed decimal with a nibble that is
// not a digit or a sign, a day number outside 1801 to 2099. Field indexes, in record order.
std::vector<int> unreadableFields(const FileDef& def, const uint8_t* record);

// A place of zero bytes only, which no ADD writes (its status is 0x01, its strings blanks):
// the file grew past it without its record reaching the disk.
bool neverWritten(const uint8_t* place, const FileDef& def);

// A status byte this program writes: added (0x01), perhaps changed (0x04) or deleted (0x10).
bool soundStatus(uint8_t status);

// The parts of the fixed header that are the same in every file of a layout, whatever it
// holds: offset, width and what they are.
struct FixedHeaderPart {
  int offset, width;
  const char* what;
};
inline constexpr FixedHeaderPart kFixedHeaderParts[] = {
    {2, 2, "file attributes"},  {15, 4, "counts of pictures and arrays"}, {37, 12, "record name"},
    {49, 12, "memo name"},      {61, 3, "field prefix"},                  {64, 3, "record prefix"},
    {67, 4, "memo length and line width"}, {71, 4, "reserved bytes"},    {83, 2, "reserved bytes"},
};

}  // namespace domira
