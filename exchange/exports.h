// The texts that `export` writes: a register as CSV and the address book as vCard 4.0.
#pragma once

#include <string>

#include "exchange/register_files.h"

namespace domira::exchange {

// The row of the columns' names.
std::string csvHeader(const FileDef& def);
// The row of one record.
std::string csvRecord(const RecordBuffer& record);
// The columns' names, then every live record (key order, then the records the key leaves
// out), as UTF-8 CSV.
std::string csvOf(CommandFile& file);
// Every address as a vCard 4.0.
std::string vcardsOf(CommandFile& addresses);

}  // namespace domira::exchange
