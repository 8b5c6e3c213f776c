// The import framework. A reader (CSV in csv_import.*, vCard in vcard_import.*) turns its
// input into SourceRecords, one at a time: values by column name as the input holds them.
// The framework fits each to the register's fields, checks it as the forms check what is
// typed, finds the keys given twice and the records stored already, reports per record
// what it cut or left out, and adds every record under one batch of the engine or none.
// It reads the input twice (check everything, then add), so memory does not grow with it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/record_buffer.h"
#include "exchange/register_files.h"
#include "exchange/registers.h"

namespace domira::exchange {

// How the user asked the import to go (the command line's options).
struct ImportOptions {
  // Take every record that can be taken: cut what is too long (notes wrapped at word
  // boundaries first), put what has no field into the notes while room remains, skip a
  // record that still cannot be stored; each said in the per-record report.
  bool fit = false;
  bool dryRun = false;        // check and show, write nothing
  bool ignoreUnknown = false;  // a column no field has is skipped, not refused
  // The input's encoding when it is not Unicode: "" (UTF-8, or UTF-16 with a byte order
  // mark), "windows-1252" or "latin1".
  std::string encoding;
};

// A fault with the line of the input it was found on (0: the input as a whole).
struct ImportFault {
  long line;
  std::string what;
};

// One value as the input holds it.
struct SourceValue {
  std::string column;  // the register's column it is for, as the CSV header names it: "PHONE", "NOTES"
  std::string value;   // UTF-8 text as read (unescaped, decoded), not yet trimmed or fitted
  // How the input names it, for messages and the notes ("TEL"); empty: the column's name.
  std::string label;
};

// One record of the input.
struct SourceRecord {
  long line = 0;     // where the record starts in the input, from 1
  std::string name;  // how the report names it ("Jane Doe"); empty: the framework makes one from the key
  // The values in the order read. A column may be named more than once (a card's TEL
  // lines): the first value that fits is taken, the others are extras under their labels.
  // A column not named is blank.
  std::vector<SourceValue> values;
  // What no field takes, in the order read, as (label, value): ("EMAIL", "jane@x.org").
  // With fit they go into the notes while room remains; without it they are counted as
  // ignored in the summary.
  std::vector<std::pair<std::string, std::string>> extras;
  // The reader's own words for the per-record report ("ZIP 2134 taken as 02134").
  std::vector<std::string> remarks;
  // What the reader could not take at all ("a card with neither N nor FN"): the import is
  // refused, or with fit the record is skipped and reported.
  std::vector<ImportFault> faults;
};

// A reader of one input. The framework reads it twice, checking everything before it adds
// anything, so a reader holds no more than one record at a time and can start again.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Fills `record` with the next one and returns true; false at the end of the input or
  // where reading cannot go on (said by takeFaults()). `record` is the one given last
  // time, so that its strings keep their room: the reader sets every member.
  virtual bool next(SourceRecord& record) = 0;
  // Faults of the input beyond one record (an unknown column, a quote never closed, a
  // card never ended) found since the last call; the framework asks after every next().
  virtual std::vector<ImportFault> takeFaults() = 0;
  // Back to the first record for the second pass. False when the input changed since the
  // first (the import then adds nothing).
  virtual bool rewind() = 0;
};

// What fitting did to one value, for the per-record report.
struct FitNote {
  int cutAt = -1;  // the characters kept of a value that was cut ("NOTE cut at 105 characters"); -1: not cut
};

// Stores one value into `column` of `record` as the forms take it typed (trailing blanks
// dropped; leading ones are kept, as a field may hold them). Returns why it cannot be stored, "" when it was. With `fit` a text
// or memo too long is cut (a memo wrapped at word boundaries into its lines first) and
// `note` says so; what cannot be stored however it is cut (a date, a phone) is still
// refused. Readers call it to choose between values (the first TEL that fits); the
// framework calls it for every value.
std::string storeValue(RecordBuffer& record, const Column& column, std::string_view value, bool fit,
                       FitNote* note = nullptr);

// What the import did with one record, as the report line says it:
// "FILE:LINE: Jane Doe: EMAIL, ORG left out; NOTE cut at 105 characters".
struct RecordReport {
  long line = 0;
  std::string name;
  std::vector<std::string> said;  // the parts, in order ("EMAIL, ORG left out", "NOTE cut at 105 characters")
  bool skipped = false;           // with fit: not added, `said` says why
};

// Where an import runs and reports.
struct ImportRun {
  const FileDef& def;
  std::filesystem::path dataDirectory;
  std::string inputName;  // as the user named the input, for "domira: in.csv:3: ..."
  std::FILE* out;
  std::FILE* err;
  // Polled between records: true when the user has asked the import to stop (Ctrl-C,
  // SIGTERM, SIGHUP). The import then ends adding nothing.
  std::function<bool()> interrupted;
  FileIo* io = nullptr;  // the file system under the record files (the real one when null)
};

// Runs an import of `source` into the register of `run.def`. Returns the exit code: 0
// done (every record added, or --dry-run shown), 1 refused, interrupted or failed, with
// every fault on `run.err` and nothing changed in the data directory.
int runImport(const ImportRun& run, RecordSource& source, const ImportOptions& options);
inline constexpr int kImportDone = 0, kImportFailed = 1;

// Shared by the readers (the vCard one is in vcard_import.*).
// The text without the byte order mark a spreadsheet or phone may begin UTF-8 with.
std::string_view withoutByteOrderMark(std::string_view text);
// A value as a message quotes it: 'like this', cut after 40 characters.
std::string shownValue(std::string_view value);
// The checks the forms make beyond what a field's picture takes: why the record cannot
// be stored, or "".
std::string formCheck(const RecordBuffer& record);

}  // namespace domira::exchange
