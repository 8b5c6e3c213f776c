// CSV as RFC 4180 has it: CRLF line ends, a field quoted where it holds a comma, a quote,
// CR or LF, quotes inside doubled. The reader also takes what spreadsheets write instead.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace domira::exchange {

// A text cell that a spreadsheet would run as a formula (it starts with =, +, -, @, tab
// or CR, after any apostrophes) gets one leading apostrophe; the reader takes it off
// again.
std::string guardedCell(std::string_view text);
bool runsAsFormula(std::string_view text);
std::string unguardedCell(std::string_view cell);

// Appends one cell, quoted where it must be.
void appendCsvCell(std::string& row, std::string_view cell);
// One row with its line end.
std::string csvRow(const std::vector<std::string>& cells);

struct CsvRow {
  long line;  // the line of the input where the row starts, from 1
  std::vector<std::string> cells;
};

// Reads the rows of a CSV text one at a time, from a text in memory or in pieces as a
// file is read. Line ends may be CRLF or LF. The separator is a comma, a semicolon or a
// tab, whichever of them the first line holds most of outside quotes (a comma when it
// holds none), as spreadsheets in other locales write them.
class CsvReader {
 public:
  // Appends the next piece of the text to `text`; false at the end (nothing appended).
  using Refill = std::function<bool(std::string& text)>;

  // Rows longer than `longestRow` bytes are refused.
  CsvReader(std::string_view text, size_t longestRow);
  CsvReader(Refill refill, size_t longestRow);
  // Fills `row` with the next row (its cells keep their room); false at the end of the
  // text or at a fault (error() says which).
  bool next(CsvRow& row);
  std::optional<CsvRow> next();
  // Why reading stopped early ("" at the end of the text), with the line it stopped at.
  const std::string& error() const { return error_; }
  long errorLine() const { return errorLine_; }
  char separator() const { return separator_; }

 private:
  // At least one byte past at_, unless the text has ended.
  bool more();
  void findSeparator();

  Refill refill_;
  std::string held_;  // the text not yet read, when it comes in pieces
  std::string_view text_;
  size_t longestRow_;
  size_t at_ = 0;
  long line_ = 1;
  char separator_ = 0;  // 0 until the first line has been seen
  std::string error_;
  long errorLine_ = 0;
};

}  // namespace domira::exchange
