// The CSV reader of import: a register's CSV file as export writes it or as spreadsheets
// write it back, read in pieces. The encoding is UTF-8 with or without a byte order mark,
// UTF-16 with one, or the one the options name (Windows-1252, Latin-1); the separator is
// found from the header line, whose cells name the columns in any order.
#pragma once

#include <filesystem>
#include <memory>

#include "exchange/imports.h"

namespace domira::exchange {

// The encodings --encoding names, for its usage line and messages.
inline constexpr std::string_view kNamedEncodings = "windows-1252, latin1";
bool isNamedEncoding(std::string_view name);

class CsvSource : public RecordSource {
 public:
  // Opens `path` (CommandFailed when it cannot be read).
  CsvSource(const FileDef& def, const std::filesystem::path& path, const ImportOptions& options);
  // Reads a CSV text in memory (for tests).
  struct InMemory {};
  CsvSource(const FileDef& def, InMemory, std::string text, const ImportOptions& options);
  ~CsvSource() override;

  bool next(SourceRecord& record) override;
  std::vector<ImportFault> takeFaults() override;
  bool rewind() override;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace domira::exchange
