// The registers that export and import name on the command line, with the columns that a
// record of each becomes: each field under its name as the file header stores it without
// the prefix (ROOM, ITEM, VALUE, ...), then the memo under the name the header gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fields.h"
#include "data/record_buffer.h"

namespace domira::exchange {

// "items", "rooms", ... in the order of the files.
std::optional<FileId> registerNamed(std::string_view name);
std::string_view registerName(FileId file);
// "items, rooms, ..." for messages and --help.
std::string registerNames();

// How a field's value is written as text.
enum class ValueForm : uint8_t {
  Text,     // a string without its trailing blanks
  Number,   // a plain whole number
  Pattern,  // digits through the screen's picture (zip, phone), empty when there are none
  Month,    // a month and two-digit year (the number mmyy) as YYYY-MM, empty when there is none
  IsoDate,  // a day number as YYYY-MM-DD, empty when there is no date
  Memo,     // the memo's three lines without their trailing blanks, joined by line feeds
};

struct Column {
  std::string name;  // "ROOM", "COMMENTS"
  ValueForm form;
  int fieldIndex;          // -1 for the memo
  std::string_view picture;  // the template of a Pattern
};

std::vector<Column> columnsOf(const FileDef& def);
// Text and memo columns: those a spreadsheet could take for a formula.
inline bool isText(const Column& column) { return column.form == ValueForm::Text || column.form == ValueForm::Memo; }

// The value of a column in a record buffer, as UTF-8 text. A zip whose last four digits
// are zero is its first five.
std::string columnValue(const RecordBuffer& record, const Column& column);

// The four-digit year of a two-digit one in a month (mmyy): 00-29 are 2000-2029 and 30-99
// 1930-1999, as spreadsheets read a two-digit year.
int yearOfTwoDigits(int yy);

// Stores UTF-8 text into a column of a record buffer, checked as the forms check what is
// typed. Returns why it cannot be stored, or an empty text when it was stored.
std::string storeColumnValue(RecordBuffer& record, const Column& column, std::string_view text);

}  // namespace domira::exchange
