/*
 * Turns a register into CSV text. Single rows and whole files go through one row builder, so
 * header and records keep the same column order. The whole text in memory is the piecewise writer
 * with a sink that appends.
 */
#include "exchange/exports.h"

#include "exchange/csv.h"
#include "exchange/registers.h"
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
    // Only text columns are guarded; values of other columns go out unchanged.
    appendCsvCell(out, isText(columns_[i]) && runsAsFormula(value) ? guardedCell(value) : value);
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
      // The view points into `piece`, which is cleared next: the sink must use or copy the bytes
      // before it returns.
      sink(piece);
      piece.clear();
    }
  });
  // Hands on the remainder; for a register without records this is the header row alone.
  sink(piece);
  return count;
}

std::string csvOf(CommandFile& file) {
  std::string text;
  writeCsv(file, [&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace domira::exchange
