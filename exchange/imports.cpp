#include "exchange/imports.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "exchange/failure.h"
#include "exchange/output_file.h"
#include "exchange/csv.h"
#include "exchange/registers.h"
#include "exchange/text_codec.h"
#include "data/layouts.h"

namespace domira::exchange {

namespace {

// No row of any register comes near this; a longer one is not a register's CSV.
constexpr size_t kLongestRow = 64 * 1024;

}  // namespace

// Spreadsheets often begin a UTF-8 file with a byte order mark; it is no part of the text.
std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string shownValue(std::string_view value) {
  constexpr size_t kShown = 40;
  std::string shown(value.substr(0, kShown));
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  return "'" + shown + (value.size() > kShown ? "...'" : "'");
}

// The checks the forms make beyond what a field's picture takes.
std::string formCheck(const RecordBuffer& record) {
  const FileId id = record.def().id;
  if (id == FileId::Items && record.text(ITM::ROOM).find_first_not_of(' ') == std::string::npos)
    return "ROOM: blank, but every item is in a room";
  if (id == FileId::Valuable) {
    const std::string insured = record.text(VAL::INSURED);
    if (insured != "YES" && insured != "NO " && insured != "   ")
      return "INSURED " + shownValue(insured) + ": neither YES nor NO";
  }
  return {};
}

std::string storeValue(RecordBuffer& record, const Column& column, std::string_view value, bool fit, FitNote* note) {
  // Fitting comes with the framework's second half; until then a value is taken as it is.
  (void)fit;
  (void)note;
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return storeColumnValue(record, column, value);
}

ImportPlan csvImportPlan(const FileDef& def, std::string_view text) {
  ImportPlan plan;
  CsvReader reader(withoutByteOrderMark(text), kLongestRow);
  const std::vector<Column> columns = columnsOf(def);
  const auto header = reader.next();
  if (!header) {
    plan.faults.push_back({reader.errorLine(), reader.error().empty() ? "empty: no header row" : reader.error()});
    return plan;
  }
  // Which column each cell of a row fills (-1: a column named twice or unknown).
  std::vector<const Column*> cellColumns;
  std::set<std::string> named;
  for (const std::string& name : header->cells) {
    const auto found = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == asciiUpper(name); });
    if (found == columns.end()) {
      std::string known;
      for (const Column& c : columns) known += (known.empty() ? "" : ", ") + c.name;
      plan.faults.push_back({header->line, "unknown column " + shownValue(name) + " (the columns are " + known + ")"});
    } else if (!named.insert(found->name).second) {
      plan.faults.push_back({header->line, "column " + found->name + " named twice"});
    }
    cellColumns.push_back(found == columns.end() ? nullptr : &*found);
  }
  if (!plan.faults.empty()) return plan;

  while (const auto row = reader.next()) {
    // An empty line is a record of blanks only where there is one column (as export
    // writes a blank room); elsewhere it is a line a spreadsheet left at the end.
    if (row->cells.size() == 1 && row->cells[0].empty() && cellColumns.size() > 1) continue;
    if (row->cells.size() != cellColumns.size()) {
      plan.faults.push_back({row->line, counted(row->cells.size(), "cell") + " where the header has " +
                                            std::to_string(cellColumns.size())});
      continue;
    }
    RecordBuffer record(def);
    record.clearBlank();
    bool stored = true;
    for (size_t i = 0; i < cellColumns.size(); ++i) {
      const Column& column = *cellColumns[i];
      const std::string value = isText(column) ? unguardedCell(row->cells[i]) : row->cells[i];
      if (std::string why = storeColumnValue(record, column, value); !why.empty()) {
        plan.faults.push_back({row->line, column.name + " " + shownValue(value) + ": " + why});
        stored = false;
      }
    }
    if (std::string why = formCheck(record); !why.empty()) {
      plan.faults.push_back({row->line, why});
      stored = false;
    }
    if (stored) plan.records.push_back({row->line, std::move(record)});
  }
  if (!reader.error().empty()) plan.faults.push_back({reader.errorLine(), reader.error()});
  return plan;
}

void checkDuplicates(ImportPlan& plan, CommandFile& existing) {
  const FileDef& def = fileDef(plan.records.empty() ? FileId::Items : plan.records.front().record.def().id);
  if (plan.records.empty() || def.key.allowsDuplicates()) return;
  // The key's columns by their header names: "STATE 'Iowa', ABBREV 'IA'" and "STATE and ABBREV".
  const std::vector<Column> columns = columnsOf(def);
  std::string keyNames;
  for (int i = 0; i < def.key.componentCount; ++i)
    keyNames += (i ? " and " : "") + columns[def.key.components[i]].name;
  const std::string once =
      "; a " + keyNames + " may be there only once" + (def.key.foldsCase() ? " (in capitals or not)" : "");
  const auto keyValues = [&](const RecordBuffer& record) {
    std::string shown;
    for (int i = 0; i < def.key.componentCount; ++i) {
      const Column& column = columns[def.key.components[i]];
      shown += (i ? ", " : "") + column.name + " " + shownValue(columnValue(record, column));
    }
    return shown;
  };
  std::set<std::string> held;
  forEveryRecord(existing, [&](const RecordBuffer& record) {
    if (!record.keyIsBlank()) held.insert(record.keyValue());
  });
  std::map<std::string, long> firstLine;
  for (const Candidate& c : plan.records) {
    if (c.record.keyIsBlank()) continue;
    const std::string key = c.record.keyValue();
    if (held.contains(key)) {
      plan.faults.push_back({c.line, keyValues(c.record) + ": stored already" + once});
    } else if (const auto [at, inserted] = firstLine.emplace(key, c.line); !inserted) {
      plan.faults.push_back({c.line, keyValues(c.record) + ": as on line " + std::to_string(at->second) + once});
    }
  }
}

void addAll(CommandFile& f, const std::vector<Candidate>& records) {
  RecordFile& file = f.file();
  file.beginBatch();
  f.check("write");
  std::string failure;
  for (const Candidate& c : records) {
    file.buffer() = c.record;
    file.add();
    if (file.errorCode() != file_error::None) {
      failure = "line " + std::to_string(c.line) + ": " + file.errorText();
      break;
    }
  }
  if (failure.empty()) {
    file.commitBatch();
    if (file.errorCode() == file_error::None) return;
    failure = file.errorText();
  }
  // Part-way: the batch is taken back, here or (should that fail) by the next start.
  file.abandonBatch();
  throw CommandFailed("cannot add to " + file.diskName() + " (" + failure + "); nothing was added");
}

}  // namespace domira::exchange
