#include "exchange/csv.h"

namespace domira::exchange {

bool runsAsFormula(std::string_view text) {
  const size_t first = text.find_first_not_of('\'');
  if (first == std::string_view::npos) return false;
  const char c = text[first];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

std::string guardedCell(std::string_view text) {
  return runsAsFormula(text) ? "'" + std::string(text) : std::string(text);
}

std::string unguardedCell(std::string_view cell) {
  if (!cell.empty() && cell.front() == '\'' && runsAsFormula(cell)) cell.remove_prefix(1);
  return std::string(cell);
}

void appendCsvCell(std::string& row, std::string_view cell) {
  // A loop of its own: find_first_of tests each byte against the set by a call.
  bool quoted = false;
  for (const char c : cell) quoted |= c == ',' || c == '"' || c == '\r' || c == '\n';
  if (!quoted) {
    row += cell;
    return;
  }
  row += '"';
  for (const char c : cell) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

std::string csvRow(const std::vector<std::string>& cells) {
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) row += ',';
    appendCsvCell(row, cells[i]);
  }
  return row + "\r\n";
}

CsvReader::CsvReader(std::string_view text, size_t longestRow) : text_(text), longestRow_(longestRow) {}

std::optional<CsvRow> CsvReader::next() {
  if (!error_.empty() || at_ >= text_.size()) return std::nullopt;
  CsvRow row{line_, {std::string()}};
  const size_t start = at_;
  auto fail = [&](std::string why) {
    error_ = std::move(why);
    errorLine_ = row.line;
    return std::nullopt;
  };
  bool quoted = false;      // inside a quoted field
  bool afterQuote = false;  // a quoted field has closed; only a separator may follow
  while (at_ < text_.size()) {
    if (at_ - start > longestRow_) return fail("a row longer than " + std::to_string(longestRow_) + " bytes");
    const char c = text_[at_++];
    if (quoted) {
      if (c == '"') {
        if (at_ < text_.size() && text_[at_] == '"') {
          row.cells.back() += '"';
          ++at_;
        } else {
          quoted = false;
          afterQuote = true;
        }
      } else {
        if (c == '\n') ++line_;
        row.cells.back() += c;
      }
      continue;
    }
    if (c == ',') {
      row.cells.emplace_back();
      afterQuote = false;
    } else if (c == '\n' || (c == '\r' && at_ < text_.size() && text_[at_] == '\n')) {
      if (c == '\r') ++at_;
      ++line_;
      return row;
    } else if (afterQuote) {
      return fail("text after the closing quote of a field");
    } else if (c == '"') {
      if (!row.cells.back().empty()) return fail("a quote inside a field that does not start with one");
      quoted = true;
    } else {
      row.cells.back() += c;
    }
  }
  if (quoted) return fail("a quoted field that is never closed");
  return row;
}

}  // namespace domira::exchange
