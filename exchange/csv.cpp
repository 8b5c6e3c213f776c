/*
 * Turns cells into CSV rows and CSV text back into cells, one row per call. The formula guard
 * stands apart from the quoting: csvRow and appendCsvCell do not apply it, nor does the reader
 * remove it, so callers do both. The reader walks text_ by at_ and asks more() for a byte before
 * looking at it, which lets a field or a CRLF span two pieces. A fault stays in error_ and ends
 * the reading for good.
 */
#include "exchange/csv.h"

namespace domira::exchange {

// Leading apostrophes are skipped so that a text which has its own survives the round trip: '=1 is
// guarded as ''=1, and unguardedCell takes one off.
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
  // Only an apostrophe before a formula start goes: '-5 becomes -5, while 'tis stays whole.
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

CsvReader::CsvReader(Refill refill, size_t longestRow) : refill_(std::move(refill)), longestRow_(longestRow) {}

bool CsvReader::more() {
  if (at_ < text_.size()) return true;
  if (!refill_) return false;
  // What was read is no longer needed: the cells hold copies.
  held_.erase(0, at_);
  at_ = 0;
  // A refill may return true without adding a byte, so it is asked again until text comes or it
  // reports the end.
  while (held_.empty())
    if (!refill_(held_)) break;
  // The view must be set anew, since changing held_ can move its bytes.
  text_ = held_;
  return !text_.empty();
}

void CsvReader::findSeparator() {
  // The first line whole, or as much of it as a row may be.
  size_t end = std::string_view::npos;
  while (refill_ && (end = text_.find('\n', at_)) == std::string_view::npos && text_.size() - at_ <= longestRow_) {
    held_.erase(0, at_);
    at_ = 0;
    if (!refill_(held_)) break;
    text_ = held_;
  }
  const std::string_view first = text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
  size_t commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (const char c : first) {
    // A doubled quote flips this twice and so changes nothing.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  // Ties fall to the comma, then to the semicolon: a;b,c is split at the comma, a;b;c,d at the
  // semicolons.
  separator_ = semicolons > commas && semicolons >= tabs ? ';' : tabs > commas && tabs > semicolons ? '\t' : ',';
}

std::optional<CsvRow> CsvReader::next() {
  CsvRow row;
  if (!next(row)) return std::nullopt;
  return row;
}

bool CsvReader::next(CsvRow& row) {
  if (!error_.empty() || !more()) return false;
  if (!separator_) findSeparator();
  row.line = line_;
  size_t cells = 1;
  if (row.cells.empty()) row.cells.emplace_back();
  row.cells[0].clear();
  size_t length = 0;  // bytes of the row so far
  auto fail = [&](std::string why) {
    error_ = std::move(why);
    errorLine_ = row.line;
    return false;
  };
  bool quoted = false;      // inside a quoted field
  bool afterQuote = false;  // a quoted field has closed; only a separator may follow
  while (more()) {
    // Without this limit a quote that is never closed would draw row after row into one cell.
    if (length > longestRow_) return fail("a row longer than " + std::to_string(longestRow_) + " bytes");
    std::string& cell = row.cells[cells - 1];
    if (quoted) {
      // The run up to the next quote or line feed in one piece.
      size_t end = at_;
      while (end < text_.size() && text_[end] != '"' && text_[end] != '\n') ++end;
      if (end > at_) {
        cell.append(text_.substr(at_, end - at_));
        length += end - at_;
        at_ = end;
        continue;
      }
      const char c = text_[at_++];
      ++length;
      if (c == '\n') {
        ++line_;
        cell += c;
      } else if (more() && text_[at_] == '"') {
        cell += '"';
        ++at_;
        ++length;
      } else {
        quoted = false;
        afterQuote = true;
      }
      continue;
    }
    const char c = text_[at_];
    // After a closing quote this shortcut is barred, so that stray text reaches the fault below.
    if (c != separator_ && c != '\n' && c != '\r' && c != '"' && !afterQuote) {
      size_t end = at_ + 1;
      while (end < text_.size()) {
        const char d = text_[end];
        if (d == separator_ || d == '\n' || d == '\r' || d == '"') break;
        ++end;
      }
      cell.append(text_.substr(at_, end - at_));
      length += end - at_;
      at_ = end;
      continue;
    }
    ++at_;
    ++length;
    if (c == separator_) {
      if (row.cells.size() <= cells) row.cells.emplace_back();
      row.cells[cells++].clear();
      afterQuote = false;
    } else if (c == '\n' || (c == '\r' && more() && text_[at_] == '\n')) {
      if (c == '\r') ++at_;
      ++line_;
      // Drops cells left over from a longer earlier row.
      row.cells.resize(cells);
      return true;
    } else if (afterQuote) {
      return fail("text after the closing quote of a field");
    } else if (c == '"') {
      if (!cell.empty()) return fail("a quote inside a field that does not start with one");
      quoted = true;
    } else {
      cell += c;  // a CR alone
    }
  }
  if (quoted) return fail("a quoted field that is never closed");
  row.cells.resize(cells);
  // A last row without a line end still counts; after a final line end the next call stops at its
  // first more(), so no empty row follows.
  return true;
}

}  // namespace domira::exchange
