#include "exchange/exports.h"

#include "exchange/csv.h"
#include "exchange/registers.h"
#include "exchange/vcard.h"
#include "data/layouts.h"

namespace domira::exchange {

namespace {

// A piece of this size is handed on: large enough that writing costs few calls, small
// enough that memory stays flat.
constexpr size_t kPieceSize = 64 * 1024;

}  // namespace

CsvRows::CsvRows(const FileDef& def) : columns_(columnsOf(def)) {}

void CsvRows::appendHeader(std::string& out) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i) out += ',';
    appendCsvCell(out, columns_[i].name);
  }
  out += "\r\n";
}

void CsvRows::appendRecord(std::string& out, const RecordBuffer& record) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i) out += ',';
    const std::string value = columnValue(record, columns_[i]);
    appendCsvCell(out, isText(columns_[i]) ? guardedCell(value) : value);
  }
  out += "\r\n";
}

std::string csvHeader(const FileDef& def) {
  std::string row;
  CsvRows(def).appendHeader(row);
  return row;
}

std::string csvRecord(const RecordBuffer& record) {
  std::string row;
  CsvRows(record.def()).appendRecord(row, record);
  return row;
}

size_t writeCsv(CommandFile& file, const ByteSink& sink) {
  const CsvRows rows(file.file().def());
  std::string piece;
  piece.reserve(kPieceSize + 4096);
  rows.appendHeader(piece);
  size_t count = 0;
  forEveryRecord(file, [&](const RecordBuffer& record) {
    rows.appendRecord(piece, record);
    ++count;
    if (piece.size() >= kPieceSize) {
      sink(piece);
      piece.clear();
    }
  });
  sink(piece);
  return count;
}

std::string csvOf(CommandFile& file) {
  std::string text;
  writeCsv(file, [&](std::string_view piece) { text += piece; });
  return text;
}

namespace {

// The value of one field of the address book, as the CSV export writes it.
std::string valueOf(const RecordBuffer& record, FieldRef field) {
  for (const Column& column : columnsOf(record.def()))
    if (column.fieldIndex == field.index) return columnValue(record, column);
  return {};
}

std::string memoOf(const RecordBuffer& record) {
  const auto columns = columnsOf(record.def());
  return columnValue(record, columns.back());
}

}  // namespace

std::string vcardsOf(CommandFile& addresses) {
  std::string text;
  forEveryRecord(addresses, [&](const RecordBuffer& r) {
    const std::string last = valueOf(r, ADD::LAST_NAME), first = valueOf(r, ADD::FIRST_NAME);
    std::string full = first.empty() || last.empty() ? first + last : first + " " + last;
    text += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    text += vcardLine("FN:" + vcardEscaped(full));
    text += vcardLine("N:" + vcardEscaped(last) + ";" + vcardEscaped(first) + ";;;");
    if (const std::string spouse = valueOf(r, ADD::SPOUSE); !spouse.empty())
      text += vcardLine("RELATED;TYPE=spouse;VALUE=text:" + vcardEscaped(spouse));
    const std::string street = valueOf(r, ADD::STREET), city = valueOf(r, ADD::CITY), state = valueOf(r, ADD::STATE);
    const std::string zip = r.number(ADD::ZIP) == 0 ? "" : valueOf(r, ADD::ZIP);
    if (!(street + city + state + zip).empty())
      text += vcardLine("ADR:;;" + vcardEscaped(street) + ";" + vcardEscaped(city) + ";" + vcardEscaped(state) + ";" +
                        vcardEscaped(zip) + ";");
    if (r.number(ADD::PHONE) != 0) text += vcardLine("TEL;VALUE=text:" + vcardEscaped(valueOf(r, ADD::PHONE)));
    if (const std::string birth = valueOf(r, ADD::BIRTH_DATE); birth.size() == 10)
      text += vcardLine("BDAY:" + birth.substr(0, 4) + birth.substr(5, 2) + birth.substr(8, 2));
    if (const std::string note = memoOf(r); !note.empty()) text += vcardLine("NOTE:" + vcardEscaped(note));
    text += "END:VCARD\r\n";
  });
  return text;
}

}  // namespace domira::exchange
