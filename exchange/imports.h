// The reading and checking half of `import`: a CSV text (as export writes it) or vCards
// become candidate records, each value checked as the forms check it, every fault kept
// with its line. Nothing here writes a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/register_files.h"
#include "data/record_buffer.h"

namespace domira::exchange {

struct Candidate {
  long line;  // where the record starts in the input
  RecordBuffer record;
};

struct ImportFault {
  long line;  // 0 for the file as a whole
  std::string what;
};

struct ImportPlan {
  std::vector<Candidate> records;
  std::vector<ImportFault> faults;
  std::string ignored;  // what the input held that no field takes, for the summary ("" if nothing)
};

// Reads a CSV text for the file of `def`: a header row of column names in any order, then
// one record a row.
ImportPlan csvImportPlan(const FileDef& def, std::string_view text);

// Shared by the readers (the vCard one is in vcard_import.*).
// The text without the byte order mark a spreadsheet or phone may begin UTF-8 with.
std::string_view withoutByteOrderMark(std::string_view text);
// A value as a message quotes it: 'like this', cut after 40 characters.
std::string shownValue(std::string_view value);
// The checks the forms make beyond what a field's picture takes: why the record cannot
// be stored, or "".
std::string formCheck(const RecordBuffer& record);

// Adds the faults of keys that refuse duplicates: a candidate whose key value a record of
// `existing` or an earlier candidate already holds.
void checkDuplicates(ImportPlan& plan, CommandFile& existing);

// Adds every candidate to the file as one flushed commit. On a failure part-way the
// records added so far are deleted again and CommandFailed says so.
void addAll(CommandFile& file, const std::vector<Candidate>& records);

}  // namespace domira::exchange
