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
// Reads vCards 3.0 or 4.0 for the address book.
ImportPlan vcardImportPlan(std::string_view text);

// Adds the faults of keys that refuse duplicates: a candidate whose key value a record of
// `existing` or an earlier candidate already holds.
void checkDuplicates(ImportPlan& plan, CommandFile& existing);

// Adds every candidate to the file as one batch (RecordFile::beginBatch), flushed before
// it returns. On a failure part-way the batch is taken back and CommandFailed says so.
void addAll(CommandFile& file, const std::vector<Candidate>& records);

}  // namespace domira::exchange
