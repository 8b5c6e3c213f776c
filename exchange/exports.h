// What `export` writes: a register as CSV or as an xlsx workbook (the address book's
// vCards are in vcard_export.h). CSV goes out in pieces as the records are read, so memory does not grow with
// the register.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/register_files.h"
#include "exchange/registers.h"

namespace domira::exchange {

// Takes the bytes of an export piece by piece.
using ByteSink = std::function<void(std::string_view)>;

// The rows of one register's CSV, its columns found once.
class CsvRows {
 public:
  explicit CsvRows(const FileDef& def);
  // Appends the row of the columns' names, or of one record, with its line end.
  void appendHeader(std::string& out) const;
  void appendRecord(std::string& out, const RecordBuffer& record) const;

 private:
  std::vector<Column> columns_;
};

// The row of the columns' names.
std::string csvHeader(const FileDef& def);
// The row of one record.
std::string csvRecord(const RecordBuffer& record);

// The columns' names, then every live record (key order, then the records the key leaves
// out), as UTF-8 CSV, handed to `sink` in pieces of a few dozen kilobytes. Returns the
// count of records.
size_t writeCsv(CommandFile& file, const ByteSink& sink);
// The same as one text.
std::string csvOf(CommandFile& file);

// The same rows as an xlsx workbook of one sheet named after the register, written to
// `path` (a file the caller makes whole, see DurableFile): text as text (leading zeros
// and all), money and numbers as numbers, months and dates as dates shown YYYY-MM and
// YYYY-MM-DD; the header row frozen and filtered. `shownName` is the file as the user
// named it, for messages. Returns the count of records. Throws CommandFailed.
size_t writeXlsx(CommandFile& file, const std::filesystem::path& path, const std::string& shownName);

}  // namespace domira::exchange
