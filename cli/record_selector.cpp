/*
 * Turns --where texts into conditions and finds the records that meet them. conditionsOf()
 * resolves each column name to an index into columnsOf(def) and folds the wanted value once.
 * selectRecords() then trims and folds each record's value in the same way before comparing, so
 * both sides must keep using the same two helpers. oneRecord() builds on that and insists on a
 * single match.
 */
#include "cli/record_selector.h"

#include "attachments/attachment_store.h"
#include "exchange/registers.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {
// Only blanks are removed, not tabs. For "  DEN " the first kept index is 2 and the last is 4, so
// 4 - 2 + 1 = 3 characters are copied. A text of blanks alone gives an empty string.
std::string trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Only a to z are raised; every other byte stays as it is. For a register whose key does not fold,
// the text comes back unchanged and comparisons are exact.
std::string folded(std::string s, const FileDef& def) {
  if (def.key.foldsCase())
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
}  // namespace

FileId attachedRegisterNamed(const std::string& name) {
  const std::optional<FileId> file = registerNamed(name);
  if (!file || !takesAttachments(*file))
    throw WrongUsage("no register with attachments named '" + name + "' (items, valuables, papers)");
  return *file;
}

std::vector<Condition> conditionsOf(const FileDef& def, const std::vector<std::string>& wheres) {
  const std::vector<Column> columns = columnsOf(def);
  std::vector<Condition> out;
  for (const std::string& where : wheres) {
    // The split is at the first equals sign, so the value may contain more: "A=B=C" gives column
    // "A" and value "B=C".
    const size_t equals = where.find('=');
    if (equals == std::string::npos) throw WrongUsage("--where needs COLUMN=VALUE, not '" + where + "'");
    const std::string name = where.substr(0, equals);
    int found = -1;
    std::string names;
    // The loop runs through all columns even after a match, because `names` collects the full list
    // for the error message.
    for (size_t i = 0; i < columns.size(); ++i) {
      names += (names.empty() ? "" : ", ") + columns[i].name;
      if (folded(columns[i].name, def) == folded(name, def) || columns[i].name == name) found = static_cast<int>(i);
    }
    if (found < 0) throw WrongUsage("no column named '" + name + "' in " + std::string(registerName(def.id)) + " (" + names + ")");
    // An empty value is allowed, and matches records whose column is blank.
    out.push_back({found, folded(trimmed(where.substr(equals + 1)), def)});
  }
  if (out.empty()) throw WrongUsage("name the record with --where COLUMN=VALUE");
  return out;
}

std::string keyText(const RecordBuffer& record) {
  const FileDef& def = record.def();
  const std::vector<Column> columns = columnsOf(def);
  std::string text;
  // The outer loop follows the key's components, so the values come in key order and not in column
  // order. Blank values are left out together with their separator.
  for (int i = 0; i < def.key.componentCount; ++i)
    for (const Column& c : columns)
      if (c.fieldIndex == def.key.components[i]) {
        const std::string value = trimmed(columnValue(record, c));
        if (!value.empty()) text += (text.empty() ? "" : " / ") + value;
      }
  return text;
}

std::vector<SelectedRecord> selectRecords(CommandFile& file, const std::vector<Condition>& conditions) {
  const FileDef& def = file.file().def();
  const std::vector<Column> columns = columnsOf(def);
  std::vector<SelectedRecord> out;
  forEveryRecord(file, [&](const RecordBuffer& record) {
    // The return leaves only the callback, so a record is skipped at its first unmet condition and
    // the walk goes on.
    for (const Condition& c : conditions)
      if (folded(trimmed(columnValue(record, columns[static_cast<size_t>(c.column)])), def) != c.value) return;
    // The record's place has to be taken here, while the file still stands on this record.
    out.push_back({file.file().pointer(), keyText(record)});
  });
  return out;
}

SelectedRecord oneRecord(CommandFile& file, const std::vector<Condition>& conditions, std::FILE* err) {
  std::vector<SelectedRecord> found = selectRecords(file, conditions);
  if (found.empty()) throw CommandFailed("no record of " + file.file().diskName() + " matches");
  if (found.size() > 1) {
    for (const SelectedRecord& r : found) message(err, "matches: " + r.key + " (record " + std::to_string(r.place) + ")");
    throw CommandFailed(std::to_string(found.size()) + " records match; name one with more --where, nothing changed");
  }
  return found[0];
}

}  // namespace domira::cli
