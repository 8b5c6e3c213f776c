#include "exchange/csv_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exchange/csv.h"
#include "exchange/failure.h"
#include "exchange/output_file.h"
#include "exchange/registers.h"
#include "exchange/text_codec.h"
#include "screens/pictures.h"

namespace domira::exchange {

namespace {

// No row of any register comes near this; a longer one is not a register's CSV.
constexpr size_t kLongestRow = 64 * 1024;
// The input is read this much at a time.
constexpr size_t kPiece = 256 * 1024;

enum class Encoding { Utf8, Utf16Le, Utf16Be, Windows1252, Latin1 };

// The file's bytes as UTF-8 text, a piece at a time.
class Decoder {
 public:
  Decoder(std::FILE* file, Encoding named) : file_(file), named_(named) {}

  void restart() {
    std::rewind(file_);
    raw_.clear();
    started_ = false;
    highSurrogate_ = 0;
  }

  bool refill(std::string& out) {
    const size_t had = raw_.size();
    raw_.resize(had + kPiece);
    const size_t got = std::fread(raw_.data() + had, 1, kPiece, file_);
    raw_.resize(had + got);
    if (std::ferror(file_)) throw CommandFailed(std::string("cannot read the input: ") + std::strerror(errno));
    if (raw_.empty()) return false;
    if (!started_) {
      // A byte order mark says what the file is, whatever was named.
      started_ = true;
      encoding_ = named_;
      std::string_view start(raw_);
      if (start.starts_with("\xEF\xBB\xBF")) encoding_ = Encoding::Utf8, raw_.erase(0, 3);
      else if (start.starts_with("\xFF\xFE")) encoding_ = Encoding::Utf16Le, raw_.erase(0, 2);
      else if (start.starts_with("\xFE\xFF")) encoding_ = Encoding::Utf16Be, raw_.erase(0, 2);
    }
    const size_t before = out.size();
    switch (encoding_) {
      case Encoding::Utf8: out += raw_; raw_.clear(); break;
      case Encoding::Latin1:
      case Encoding::Windows1252:
        out += singleByteToUtf8(raw_, encoding_ == Encoding::Windows1252 ? SingleByte::Windows1252 : SingleByte::Latin1);
        raw_.clear();
        break;
      case Encoding::Utf16Le:
      case Encoding::Utf16Be: decodeUtf16(out, got == 0); break;
    }
    return out.size() > before || got > 0;
  }

 private:
  void decodeUtf16(std::string& out, bool atEnd) {
    const bool little = encoding_ == Encoding::Utf16Le;
    size_t i = 0;
    for (; i + 1 < raw_.size(); i += 2) {
      const auto a = static_cast<unsigned char>(raw_[i]), b = static_cast<unsigned char>(raw_[i + 1]);
      const char32_t unit = little ? (b << 8 | a) : (a << 8 | b);
      if (unit >= 0xD800 && unit < 0xDC00) {
        if (highSurrogate_) appendUtf8(out, 0xFFFD);
        highSurrogate_ = unit;
        continue;
      }
      if (unit >= 0xDC00 && unit < 0xE000) {
        appendUtf8(out, highSurrogate_ ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
        highSurrogate_ = 0;
        continue;
      }
      if (highSurrogate_) appendUtf8(out, 0xFFFD), highSurrogate_ = 0;
      appendUtf8(out, unit);
    }
    raw_.erase(0, i);
    if (atEnd && (!raw_.empty() || highSurrogate_)) {
      appendUtf8(out, 0xFFFD);  // a cut last character
      raw_.clear();
      highSurrogate_ = 0;
    }
  }

  std::FILE* file_;
  Encoding named_;
  Encoding encoding_ = Encoding::Utf8;
  std::string raw_;  // bytes read and not yet decoded (half a UTF-16 unit)
  bool started_ = false;
  char32_t highSurrogate_ = 0;
};

Encoding encodingNamed(std::string_view name) {
  if (name == "windows-1252") return Encoding::Windows1252;
  if (name == "latin1") return Encoding::Latin1;
  return Encoding::Utf8;
}

bool isBlankRow(const CsvRow& row) {
  return std::all_of(row.cells.begin(), row.cells.end(), [](const std::string& c) { return c.empty(); });
}

std::string trimmedName(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return asciiUpper(name);
}

}  // namespace

bool isNamedEncoding(std::string_view name) { return name == "windows-1252" || name == "latin1"; }

class CsvSource::Impl {
 public:
  Impl(const FileDef& def, const std::filesystem::path& path, const ImportOptions& options)
      : columns_(columnsOf(def)), options_(options) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw CommandFailed("cannot read " + path.string() + ": " + std::strerror(errno));
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      // A pipe cannot be read twice: its bytes go to a file of their own first.
      std::FILE* copy = std::tmpfile();
      if (!copy) throw CommandFailed(std::string("cannot hold the input: ") + std::strerror(errno));
      std::string piece(kPiece, '\0');
      for (size_t got; (got = std::fread(piece.data(), 1, piece.size(), file_)) > 0;)
        if (std::fwrite(piece.data(), 1, got, copy) != got)
          throw CommandFailed(std::string("cannot hold the input: ") + std::strerror(errno));
      std::fclose(file_);
      file_ = copy;
      std::fflush(file_);
    }
    else
      path_ = path;
    identity_ = identityOf(path_);
    decoder_.emplace(file_, encodingNamed(options.encoding));
    start();
  }
  Impl(const FileDef& def, std::string text, const ImportOptions& options)
      : columns_(columnsOf(def)), options_(options), text_(std::move(text)) {
    file_ = fmemopen(text_.data(), text_.size(), "rb");
    if (!file_) throw CommandFailed(std::string("cannot read the text: ") + std::strerror(errno));
    decoder_.emplace(file_, encodingNamed(options.encoding));
    start();
  }
  ~Impl() {
    if (file_) std::fclose(file_);
  }

  void start() {
    decoder_->restart();
    reader_.emplace([this](std::string& text) { return decoder_->refill(text); }, kLongestRow);
    cellColumns_.clear();
    headerNames_.clear();
    ended_ = false;
    blanks_ = 0;
    holding_ = false;
    readHeader();
  }

  bool rewind() {
    if (identityOf(path_) != identity_) return false;
    faults_.clear();
    start();
    return true;
  }

  bool next(SourceRecord& record) {
    if (blanks_ > 0 && holding_) {
      // A blank line before a record: a record of blanks (the one-column registers).
      blankRecord(record, blankLine_++);
      --blanks_;
      return true;
    }
    if (holding_) {
      holding_ = false;
      fill(record, row_);
      return true;
    }
    while (!ended_) {
      if (!reader_->next(row_)) {
        ended_ = true;
        if (!reader_->error().empty()) faults_.push_back({reader_->errorLine(), reader_->error()});
        break;  // blank lines at the end are no records
      }
      if (!isBlankRow(row_)) {
        if (blanks_ > 0) {
          holding_ = true;
          return next(record);
        }
        fill(record, row_);
        return true;
      }
      // Where there is one column a blank line is a blank record, as export writes a blank
      // room, unless it is one of the lines a spreadsheet leaves at the end; elsewhere it
      // is such a line.
      if (cellColumns_.size() == 1 && row_.cells.size() == 1) {
        if (blanks_++ == 0) blankLine_ = row_.line;
      }
    }
    return false;
  }

  std::vector<ImportFault> takeFaults() { return std::exchange(faults_, {}); }

 private:
  void readHeader() {
    // Blank lines before the header (a file of nothing else) hold no column names.
    bool read = reader_->next(row_);
    while (read && isBlankRow(row_)) read = reader_->next(row_);
    if (!read) {
      ended_ = true;
      faults_.push_back({reader_->errorLine(), reader_->error().empty() ? "empty: no header row" : reader_->error()});
      return;
    }
    const size_t faultsBefore = faults_.size();
    std::vector<bool> named(columns_.size());
    for (const std::string& cell : row_.cells) {
      const std::string name = trimmedName(cell);
      const auto found =
          std::find_if(columns_.begin(), columns_.end(), [&](const Column& c) { return c.name == name; });
      const int index = found == columns_.end() ? kUnknown : static_cast<int>(found - columns_.begin());
      if (index == kUnknown && !name.empty() && !options_.ignoreUnknown && !options_.fit) {
        std::string known;
        for (const Column& c : columns_) known += (known.empty() ? "" : ", ") + c.name;
        faults_.push_back({row_.line, "unknown column " + shownValue(cell) + " (the columns are " + known +
                                          "; --ignore-unknown skips the others)"});
      } else if (index != kUnknown && named[static_cast<size_t>(index)]) {
        faults_.push_back({row_.line, "column " + name + " named twice"});
      }
      if (index != kUnknown) named[static_cast<size_t>(index)] = true;
      cellColumns_.push_back(index);
      headerNames_.push_back(name.empty() ? "COLUMN " + std::to_string(cellColumns_.size()) : name);
    }
    if (faults_.size() > faultsBefore) ended_ = true;
  }

  void blankRecord(SourceRecord& record, long line) {
    record.line = line;
    record.name.clear();
    record.values.clear();
    record.extras.clear();
    record.remarks.clear();
    record.faults.clear();
  }

  void fill(SourceRecord& record, CsvRow& row) {
    blankRecord(record, row.line);
    if (row.cells.size() != cellColumns_.size()) {
      record.faults.push_back(
          {row.line, counted(row.cells.size(), "cell") + " where the header has " + std::to_string(cellColumns_.size())});
      return;
    }
    size_t used = 0;
    for (size_t i = 0; i < row.cells.size(); ++i) {
      std::string& cell = row.cells[i];
      if (cellColumns_[i] == kUnknown) {
        if (!cell.empty()) record.extras.emplace_back(headerNames_[i], cell);
        continue;
      }
      const Column& column = columns_[static_cast<size_t>(cellColumns_[i])];
      if (record.values.size() <= used) record.values.emplace_back();
      SourceValue& value = record.values[used++];
      value.column = column.name;
      value.label.clear();
      if (isText(column)) value.value = unguardedCell(cell);
      else value.value.swap(cell);
      if (column.picture == pictures::Zip.layout) restoreZip(value.value, record);
    }
    record.values.resize(used);
  }

  // A spreadsheet takes a zip for a number and drops its leading zeros (02134 becomes
  // 2134); CSV names no country, so a zip of three or four digits is one of those.
  static void restoreZip(std::string& zip, SourceRecord& record) {
    if (zip.size() < 3 || zip.size() > 4 || zip.find_first_not_of("0123456789") != std::string::npos) return;
    const std::string restored = std::string(5 - zip.size(), '0') + zip;
    record.remarks.push_back("ZIP " + zip + " taken as " + restored);
    zip = restored;
  }

  // The size and modification time of the input as first read (a copy of a pipe has none).
  using Identity = std::pair<uintmax_t, std::filesystem::file_time_type>;
  static Identity identityOf(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty()) return {};
    return {std::filesystem::file_size(path, error), std::filesystem::last_write_time(path, error)};
  }

  static constexpr int kUnknown = -1;

  std::vector<Column> columns_;
  ImportOptions options_;
  std::FILE* file_ = nullptr;
  std::string text_;  // the text, when it is read from memory
  std::filesystem::path path_;  // empty for a copy of a pipe or a text in memory
  Identity identity_;
  std::optional<Decoder> decoder_;
  std::optional<CsvReader> reader_;
  CsvRow row_;
  std::vector<int> cellColumns_;  // the column of each cell, kUnknown for none
  std::vector<std::string> headerNames_;
  std::vector<ImportFault> faults_;
  bool ended_ = false;
  long blanks_ = 0;  // blank lines seen since the last record
  long blankLine_ = 0;
  bool holding_ = false;  // row_ holds a record that comes after the blank ones
};

CsvSource::CsvSource(const FileDef& def, const std::filesystem::path& path, const ImportOptions& options)
    : impl_(std::make_unique<Impl>(def, path, options)) {}
CsvSource::CsvSource(const FileDef& def, InMemory, std::string text, const ImportOptions& options)
    : impl_(std::make_unique<Impl>(def, std::move(text), options)) {}
CsvSource::~CsvSource() = default;
bool CsvSource::next(SourceRecord& record) { return impl_->next(record); }
std::vector<ImportFault> CsvSource::takeFaults() { return impl_->takeFaults(); }
bool CsvSource::rewind() { return impl_->rewind(); }

}  // namespace domira::exchange
