/*
 * Converts between the fields of a record and the text of a register's columns, in both
 * directions. columnsOf turns a file definition into columns, taking the form from the field's
 * kind unless kShownForms names another, and columnValue and storeColumnValue then switch on that
 * form, so a new form needs a case in both. The storing helpers return the reason for a refusal,
 * or an empty string for success, and touch the record as their last step, so a refused value
 * leaves it as it was. In dates, months and patterns the number 0 and the empty text stand for
 * each other.
 */
#include "exchange/registers.h"

#include <array>
#include <charconv>

#include "exchange/text_codec.h"
#include "exchange/value_forms.h"
#include "data/codec.h"
#include "data/layouts.h"
#include "screens/field_text.h"
#include "screens/pictures.h"

namespace domira::exchange {

namespace {

// The position of a name is the value of its FileId, since registerNamed and registerName cast
// between the two. A new file needs its name at the matching place; a name left off the end would
// compile and be an empty text.
constexpr std::array<std::string_view, kFileCount> kRegisterNames = {
    "items", "rooms", "valuables", "papers", "locations", "paper-types", "addresses", "states",
};

// The fields that the screens show through a pattern or as a date; every other decimal is
// a plain number and every string is text.
struct ShownForm {
  FieldRef field;
  ValueForm form;
  std::string_view picture;
};
// The layout also selects behavior: shownPattern and storePattern compare it with the Zip, Phone
// and MonthYear layouts to apply their special rules.
constexpr ShownForm kShownForms[] = {
    {ITM::DOP, ValueForm::Month, pictures::MonthYear.layout},
    {VAL::DOP, ValueForm::Month, pictures::MonthYear.layout},
    {PAP::DATE_ACQUIRE, ValueForm::Month, pictures::MonthYear.layout},
    {ADD::ZIP, ValueForm::Pattern, pictures::Zip.layout},
    {ADD::PHONE, ValueForm::Pattern, pictures::Phone.layout},
    {ADD::BIRTH_DATE, ValueForm::IsoDate, {}},
};

// Not for the memo column, whose index -1 would become 255 in the cast.
FieldRef refOf(const RecordBuffer& record, const Column& column) {
  return FieldRef{record.def().id, static_cast<uint8_t>(column.fieldIndex)};
}

std::string isoDate(int64_t day) {
  if (day == 0) return {};
  // The range is tested on the 64-bit number, before the cast to 32 bits could change it.
  const auto date = day >= kFirstValidDay && day <= kLastValidDay ? calendarDate(static_cast<int32_t>(day)) : std::nullopt;
  if (!date) return std::to_string(day);  // no calendar day: the number itself, so nothing is lost
  char text[11];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
  return text;
}

// YYYY-MM; a number that is no calendar month is written as the screen shows it (00/95),
// or as the number itself when the screen shows asterisks, so nothing is lost.
std::string isoMonth(int64_t mmyy, std::string_view picture) {
  // 1295 becomes 1995-12; 95 has month 0 and is shown through the picture as 00/95; 12345 has too
  // many digits for mmyy and stays 12345.
  if (mmyy == 0) return {};
  const int month = static_cast<int>(mmyy / 100);
  if (mmyy > 9999) return std::to_string(mmyy);
  if (month < 1 || month > 12) return formatNumber(patternPicture(picture), mmyy);
  const int year = yearOfTwoDigits(static_cast<int>(mmyy % 100));
  // The text has seven characters, so the month's digits go to places 5 and 6: month 7 makes
  // 1995-07.
  std::string text = std::to_string(year) + "-00";  // the year has four digits: 1930 to 2029
  text[5] = static_cast<char>('0' + month / 10);
  text[6] = static_cast<char>('0' + month % 10);
  return text;
}

std::string shownPattern(int64_t digits, std::string_view picture) {
  if (digits == 0) return {};
  std::string shown = formatNumber(patternPicture(picture), digits);
  // 021390000 is shown as 02139-0000 and cut to 02139; storePattern adds the four zeros again.
  if (picture == pictures::Zip.layout && shown.ends_with("-0000")) shown.resize(5);
  return shown;
}

bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string storeText(RecordBuffer& record, FieldRef field, std::string_view utf8) {
  std::string cp437;
  if (std::string why = utf8ToCp437Checked(utf8, cp437); !why.empty()) return why;
  // The width is measured after the conversion, in code page bytes, so a letter that takes two
  // bytes in UTF-8 counts as one character.
  const int width = fieldDef(field).size;
  if (static_cast<int>(cp437.size()) > width)
    return "longer than " + std::to_string(width) + " characters";
  record.setText(field, cp437);
  return {};
}

std::string storeNumber(RecordBuffer& record, FieldRef field, std::string_view text) {
  if (text.empty()) return record.setNumber(field, 0), std::string();
  const int digits = fieldDef(field).size;
  // Text that is all digits is taken as it is; anything else must pass plainAmount, so 1,234 gives
  // 1234 and 1.50 is refused. `text` then points into `amount`, which has to live until the number
  // is read.
  const std::optional<std::string> amount = allDigits(text) ? std::string(text) : plainAmount(text);
  if (!amount) return "not a whole number of digits 0 to 9";
  text = *amount;
  // Leading zeros do not count against the width: 0012 fits a field of two digits. For 000 the
  // search finds nothing, min() gives the full length, and from_chars gets an empty range and
  // leaves value at 0.
  const size_t significant = std::min(text.find_first_not_of('0'), text.size());
  if (static_cast<int>(text.size() - significant) > digits)
    return "more than " + std::to_string(digits) + " digits";
  int64_t value = 0;
  std::from_chars(text.data() + significant, text.data() + text.size(), value);
  record.setNumber(field, value);
  return {};
}

// Takes the digits of a pattern: the text as the screen shows it, or its digits with the
// separators people type between them ((555) 123-4567, 555.123.4567), as long as the
// count of digits is the picture's.
std::string storePattern(RecordBuffer& record, FieldRef field, std::string_view picture, std::string_view text) {
  if (text.empty()) return record.setNumber(field, 0), std::string();
  const bool phone = picture == pictures::Phone.layout, month = picture == pictures::MonthYear.layout;
  // The country code goes before the lengths are compared, or a number with +1 in front could not
  // match the picture.
  if (phone) text = withoutUsCountryCode(text);
  std::string digits;
  bool asShown = text.size() == picture.size();
  // Characters at digit positions are copied unchecked here; the allDigits test further down
  // refuses letters among them.
  for (size_t i = 0; asShown && i < text.size(); ++i) {
    if (isDigitPosition(picture[i])) digits.push_back(text[i]);
    else asShown = text[i] == picture[i];
  }
  // Four bare digits such as 1295 skip this and are stored as mmyy. 2026-12-05 is not as shown and
  // goes to monthOf, which gives 1226.
  if (!asShown && month && !allDigits(text)) {
    // YYYY-MM, or a date a spreadsheet made of the month.
    if (const std::optional<int> mmyy = monthOf(text)) return record.setNumber(field, *mmyy), std::string();
    return "not a month in the form YYYY-MM or MM/YY (or a date of the month: YYYY-MM-DD, YYYY/MM/DD, MM/DD/YY, M/D/YYYY)";
  }
  if (!asShown) {
    // The comparison may have collected some digits before it met a difference, so collecting
    // starts afresh. Characters other than the listed separators are kept on purpose, so that the
    // digit test refuses them: 555.123.4567 passes, 555/123/4567 does not.
    digits.clear();
    for (const char c : text)
      if (std::string_view(" ()-.").find(c) == std::string_view::npos) digits.push_back(c);
  }
  const auto positions = static_cast<size_t>(digitPositions(picture));
  // A five-digit postal code is the first five places, as typing it into the form makes it.
  const bool zip = picture == pictures::Zip.layout;
  if (zip && digits.size() == 5) digits += "0000";
  if (!allDigits(digits) || digits.size() != positions)
    return "not in the form " + std::string(picture) + ": " + (zip ? "5 or " : "") + std::to_string(positions) +
           " digits, which spaces, hyphens, dots or parentheses may separate";
  record.setNumber(field, std::stoll(digits));
  return {};
}

// YYYY-MM as export writes it, or the month as the screen shows it.
std::string storeMonth(RecordBuffer& record, FieldRef field, std::string_view picture, std::string_view text) {
  // 1995-12 has month 12 and year digits 95, stored as 12 * 100 + 95 = 1295. Other texts, the
  // empty one included, go to storePattern, which does not check the month's range, so the 00/95
  // that isoMonth writes can be read back.
  const bool iso = text.size() == 7 && text[4] == '-' && allDigits(text.substr(0, 4)) && allDigits(text.substr(5, 2));
  if (!iso) return storePattern(record, field, picture, text);
  const int month = std::stoi(std::string(text.substr(5, 2)));
  if (month < 1 || month > 12) return "not a month in the form YYYY-MM or MM/YY";
  record.setNumber(field, month * 100 + std::stoi(std::string(text.substr(2, 2))));
  return {};
}

std::string storeIsoDate(RecordBuffer& record, FieldRef field, std::string_view text) {
  if (text.empty()) return record.setNumber(field, 0), std::string();
  const std::optional<CalendarDate> shaped = dateOf(text);
  if (!shaped) return "not a date in the form YYYY-MM-DD (or YYYY/MM/DD, MM/DD/YY, M/D/YYYY)";
  const CalendarDate date = *shaped;
  // dateOf checks the shape and rough limits only: 2026-02-31 gets past it and is refused here,
  // before dayNumber sees it.
  if (!isValidDate(date)) return "not a real date from 1801-01-01 to 2099-12-31";
  record.setNumber(field, dayNumber(date));
  return {};
}

std::string storeMemo(RecordBuffer& record, std::string_view utf8) {
  std::string memo;
  int lines = 0;
  // The `<=` lets an empty text through once, as one blank line. For the same reason a line feed
  // at the very end begins one more line, which counts toward kMemoLines.
  for (size_t start = 0; start <= utf8.size();) {
    size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    // Without this the carriage return of a CR LF ending would be refused as a control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (++lines > kMemoLines) return "more than " + std::to_string(kMemoLines) + " lines";
    std::string cp437;
    if (std::string why = utf8ToCp437Checked(line, cp437); !why.empty()) return why;
    if (cp437.size() > static_cast<size_t>(kMemoLineWidth))
      return "a line longer than " + std::to_string(kMemoLineWidth) + " characters";
    // Lines are padded to the full width because the memo has no line marks; columnValue finds
    // line i at i * kMemoLineWidth.
    cp437.resize(kMemoLineWidth, ' ');
    memo += cp437;
    start = end + 1;
  }
  record.setMemo(memo);
  return {};
}

}  // namespace

std::optional<FileId> registerNamed(std::string_view name) {
  for (size_t i = 0; i < kRegisterNames.size(); ++i)
    if (kRegisterNames[i] == name) return static_cast<FileId>(i);
  return std::nullopt;
}

// The index is not checked: `file` must be one of the kFileCount files.
std::string_view registerName(FileId file) { return kRegisterNames[static_cast<size_t>(file)]; }

std::string registerNames() {
  std::string names;
  for (const std::string_view name : kRegisterNames) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

// fullYear in value_forms.cpp splits at the same 30 (29 is 2029, 30 is 1930); change both
// together, or a month and a date would read a two-digit year differently.
int yearOfTwoDigits(int yy) { return yy < 30 ? 2000 + yy : 1900 + yy; }

std::vector<Column> columnsOf(const FileDef& def) {
  std::vector<Column> columns;
  for (size_t i = 0; i < def.fields.size(); ++i) {
    const FieldDef& field = def.fields[i];
    // When the name has no colon, find() gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    Column column{std::string(field.name.substr(field.name.find(':') + 1)),
                  field.kind == FieldKind::String ? ValueForm::Text : ValueForm::Number, static_cast<int>(i), {}};
    for (const ShownForm& shown : kShownForms)
      if (shown.field == FieldRef{def.id, static_cast<uint8_t>(i)}) {
        column.form = shown.form;
        column.picture = shown.picture;
      }
    columns.push_back(std::move(column));
  }
  if (def.hasMemo) columns.push_back(Column{std::string(def.headerMemoName), ValueForm::Memo, -1, {}});
  return columns;
}

std::string columnValue(const RecordBuffer& record, const Column& column) {
  switch (column.form) {
    case ValueForm::Text: return cp437ToUtf8Text(field_text::trimRight(record.text(refOf(record, column))));
    case ValueForm::Number: return std::to_string(record.number(refOf(record, column)));
    case ValueForm::Pattern: return shownPattern(record.number(refOf(record, column)), column.picture);
    case ValueForm::Month: return isoMonth(record.number(refOf(record, column)), column.picture);
    case ValueForm::IsoDate: return isoDate(record.number(refOf(record, column)));
    case ValueForm::Memo: {
      // Blank lines at the end are dropped, but those in between stay, so a text on lines one and
      // three returns to the same lines when it is stored again.
      std::vector<std::string> lines;
      for (int i = 0; i < kMemoLines; ++i)
        lines.push_back(field_text::trimRight(std::string_view(record.memo()).substr(i * kMemoLineWidth, kMemoLineWidth)));
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      std::string text;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += cp437ToUtf8Text(lines[i]);
      }
      return text;
    }
  }
  return {};
}

std::string storeColumnValue(RecordBuffer& record, const Column& column, std::string_view text) {
  switch (column.form) {
    case ValueForm::Text: return storeText(record, refOf(record, column), text);
    case ValueForm::Number: return storeNumber(record, refOf(record, column), text);
    case ValueForm::Pattern: return storePattern(record, refOf(record, column), column.picture, text);
    case ValueForm::Month: return storeMonth(record, refOf(record, column), column.picture, text);
    case ValueForm::IsoDate: return storeIsoDate(record, refOf(record, column), text);
    case ValueForm::Memo: return storeMemo(record, text);
  }
  return {};
}

}  // namespace domira::exchange
