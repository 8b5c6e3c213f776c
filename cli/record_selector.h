// The records a command names by their values: --where COLUMN=VALUE, COLUMN a column of
// the CSV export, VALUE matched as the register's key folds (capitals and small letters
// alike where it folds them), blanks at either end left out. Shared by the attachment
// commands, which take only the registers whose records have attachments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"
#include "data/fields.h"
#include "data/record_buffer.h"
#include "exchange/register_files.h"

namespace domira::cli {

struct Condition {
  int column;  // in exchange::columnsOf(def)
  std::string value;
};

struct SelectedRecord {
  uint32_t place;   // its number in the data file
  std::string key;  // as the list shows it: "TELEVISION / DEN"
};

// items, valuables or papers; WrongUsage for any other name.
FileId attachedRegisterNamed(const std::string& name);
// The --where texts of `def`'s register; WrongUsage for a column it does not have.
std::vector<Condition> conditionsOf(const FileDef& def, const std::vector<std::string>& wheres);
// Every live record that meets all the conditions, in key order.
std::vector<SelectedRecord> selectRecords(exchange::CommandFile& file, const std::vector<Condition>& conditions);
// The one record the conditions name. None or several: CommandFailed, the several listed
// on `err` first, so that nothing is changed on a guess.
SelectedRecord oneRecord(exchange::CommandFile& file, const std::vector<Condition>& conditions, std::FILE* err);
// The key's values of the record in the buffer, as the list shows them, joined by " / ".
std::string keyText(const RecordBuffer& record);

}  // namespace domira::cli
