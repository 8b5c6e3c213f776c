// CSV as RFC 4180 has it: CRLF line ends, a field quoted where it holds a comma, a quote,
// CR or LF, quotes inside doubled.
#pragma once

#include <cstddef>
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

// Reads the rows of a CSV text one at a time. Line ends may be CRLF or LF.
class CsvReader {
 public:
  // Rows longer than `longestRow` bytes are refused.
  CsvReader(std::string_view text, size_t longestRow);
  // The next row, or nothing at the end of the text or at a fault (error() says which).
  std::optional<CsvRow> next();
  // Why reading stopped early ("" at the end of the text), with the line it stopped at.
  const std::string& error() const { return error_; }
  long errorLine() const { return errorLine_; }

 private:
  std::string_view text_;
  size_t longestRow_;
  size_t at_ = 0;
  long line_ = 1;
  std::string error_;
  long errorLine_ = 0;
};

}  // namespace domira::exchange
