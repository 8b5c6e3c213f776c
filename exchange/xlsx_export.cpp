// `export xlsx`: one register as a workbook of one sheet, through libxlsxwriter in its
// constant-memory mode (each row goes to a temporary file as it is written, strings in
// line), so memory does not grow with the register.
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "data/codec.h"
#include "data/layouts.h"
#include "exchange/exports.h"
#include "exchange/failure.h"
#include "pc/file_handle.h"

namespace domira::exchange {

namespace {

// The rows a sheet holds, the header's included.
constexpr size_t kSheetRows = 1'048'576;
// Spreadsheets count days from 1900 and differ on its first two months; earlier days are
// written as text.
constexpr CalendarDate kFirstSheetDay{1900, 3, 1};

bool before(const CalendarDate& a, const CalendarDate& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

struct WorkbookClose {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

// libxlsxwriter prints its own "[ERROR] ..." lines to standard error where it fails; the
// command says what failed in its own words instead, so the library's are put aside for
// as long as a workbook is written (the command runs on one thread).
class LibraryMessagesAside {
 public:
  LibraryMessagesAside() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    const FileHandle null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (saved_.isOpen() && null.isOpen()) ::dup2(null.fd(), STDERR_FILENO);
  }
  ~LibraryMessagesAside() {
    if (saved_.isOpen()) ::dup2(saved_.fd(), STDERR_FILENO);
  }
  LibraryMessagesAside(const LibraryMessagesAside&) = delete;
  LibraryMessagesAside& operator=(const LibraryMessagesAside&) = delete;

 private:
  const FileHandle saved_;  // the standard error put aside
};

class SheetWriter {
 public:
  SheetWriter(const std::filesystem::path& path, const std::string& shownName, std::string_view sheetName)
      : shownName_(shownName) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    workbook_.reset(workbook_new_opt(path.c_str(), &options));
    if (!workbook_) throw CommandFailed("cannot make the workbook " + shownName_);
    sheet_ = workbook_add_worksheet(workbook_.get(), std::string(sheetName).c_str());
    text_ = workbook_add_format(workbook_.get());
    format_set_num_format(text_, "@");  // what is typed into a text column stays text
    month_ = workbook_add_format(workbook_.get());
    format_set_num_format(month_, "yyyy-mm");
    day_ = workbook_add_format(workbook_.get());
    format_set_num_format(day_, "yyyy-mm-dd");
    header_ = workbook_add_format(workbook_.get());
    format_set_bold(header_);
    wrapped_ = workbook_add_format(workbook_.get());
    format_set_num_format(wrapped_, "@");
    format_set_text_wrap(wrapped_);
  }

  void setColumns(const std::vector<Column>& columns, const FileDef& def) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& column = columns[i];
      const int width = column.fieldIndex < 0 ? kMemoLineWidth : def.fields[static_cast<size_t>(column.fieldIndex)].size;
      const bool text = isText(column) || column.form == ValueForm::Pattern;
      check(worksheet_set_column(sheet_, col(i), col(i), std::max(width, static_cast<int>(column.name.size())) + 2,
                                 column.form == ValueForm::Memo ? wrapped_ : text ? text_ : nullptr));
    }
  }

  void header(const std::vector<Column>& columns) {
    for (size_t i = 0; i < columns.size(); ++i) check(worksheet_write_string(sheet_, 0, col(i), columns[i].name.c_str(), header_));
  }

  void text(lxw_row_t row, size_t column, const std::string& value, bool memo) {
    if (!value.empty()) check(worksheet_write_string(sheet_, row, col(column), value.c_str(), memo ? wrapped_ : text_));
  }
  void number(lxw_row_t row, size_t column, int64_t value) {
    check(worksheet_write_number(sheet_, row, col(column), static_cast<double>(value), nullptr));
  }
  void date(lxw_row_t row, size_t column, const CalendarDate& date, bool monthOnly) {
    lxw_datetime at{date.year, date.month, date.day, 0, 0, 0};
    check(worksheet_write_datetime(sheet_, row, col(column), &at, monthOnly ? month_ : day_));
  }

  void finish(lxw_row_t lastRow, size_t columns) {
    worksheet_freeze_panes(sheet_, 1, 0);
    check(worksheet_autofilter(sheet_, 0, 0, lastRow, col(columns - 1)));
    errno = 0;
    const lxw_error closed = workbook_close(workbook_.release());
    if (closed != LXW_NO_ERROR) fail(closed);
  }

 private:
  LibraryMessagesAside aside_;
  std::string shownName_;
  std::unique_ptr<lxw_workbook, WorkbookClose> workbook_;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format *text_ = nullptr, *month_ = nullptr, *day_ = nullptr, *header_ = nullptr, *wrapped_ = nullptr;

  static lxw_col_t col(size_t i) { return static_cast<lxw_col_t>(i); }
  void check(lxw_error error) const {
    if (error != LXW_NO_ERROR) fail(error);
  }
  // The system's cause where the library failed on one (a full disk), else its own words.
  [[noreturn]] void fail(lxw_error error) const {
    const int cause = errno;
    const bool systemCause = cause != 0 && (error == LXW_ERROR_ZIP_FILE_OPERATION || error == LXW_ERROR_CREATING_TMPFILE ||
                                            error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_ZIP_FILE_ADD ||
                                            error == LXW_ERROR_ZIP_CLOSE);
    throw CommandFailed("cannot write the workbook " + shownName_ + ": " +
                        (systemCause ? std::string(std::strerror(cause)) : std::string(lxw_strerror(error))));
  }
};

// The calendar month of a month field (mmyy), when it is one.
std::optional<CalendarDate> monthOf(int64_t mmyy) {
  const int month = static_cast<int>(mmyy / 100);
  if (mmyy <= 0 || mmyy > 9999 || month < 1 || month > 12) return std::nullopt;
  return CalendarDate{yearOfTwoDigits(static_cast<int>(mmyy % 100)), month, 1};
}

std::optional<CalendarDate> dayOf(int64_t day) {
  if (day < kFirstValidDay || day > kLastValidDay) return std::nullopt;
  const auto date = calendarDate(static_cast<int32_t>(day));
  if (!date || before(*date, kFirstSheetDay)) return std::nullopt;
  return date;
}

}  // namespace

size_t writeXlsx(CommandFile& file, const std::filesystem::path& path, const std::string& shownName) {
  const FileDef& def = file.file().def();
  const std::vector<Column> columns = columnsOf(def);
  SheetWriter sheet(path, shownName, registerName(def.id));
  sheet.setColumns(columns, def);
  sheet.header(columns);
  lxw_row_t row = 0;
  forEveryRecord(file, [&](const RecordBuffer& record) {
    if (++row >= kSheetRows)
      throw CommandFailed("a sheet holds at most " + std::to_string(kSheetRows - 1) + " records; export csv has no limit");
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& column = columns[i];
      const FieldRef field{def.id, static_cast<uint8_t>(std::max(column.fieldIndex, 0))};
      std::optional<CalendarDate> date;
      if (column.form == ValueForm::Number) {
        sheet.number(row, i, record.number(field));
        continue;
      }
      if (column.form == ValueForm::Month) date = monthOf(record.number(field));
      if (column.form == ValueForm::IsoDate) date = dayOf(record.number(field));
      if (date) sheet.date(row, i, *date, column.form == ValueForm::Month);
      else sheet.text(row, i, columnValue(record, column), column.form == ValueForm::Memo);
    }
  });
  sheet.finish(row, columns.size());
  return row;
}

}  // namespace domira::exchange
