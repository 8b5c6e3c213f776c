/*
 * Turns numbers, texts and day numbers into the fixed texts that pictures describe. formatNumber()
 * chooses by the picture's kind: numbers go through fillTemplate(), dates through the calendar,
 * and a string picture takes the number as plain text. Values that do not fit show as asterisks,
 * and days that are no date show as blanks.
 */
#include "screens/pictures.h"

#include <algorithm>
#include <array>

namespace domira {

namespace {

std::string asterisks(const Picture& p) { return std::string(static_cast<size_t>(p.width), '*'); }

std::string magnitudeDigits(int64_t value) {
  // Negating as unsigned also works for the lowest int64_t, whose magnitude has no signed form.
  // The sign is dropped.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return std::to_string(magnitude);
}

// Puts `digits` on the template's digit positions from the right. Unfilled positions
// show 0, except '#' positions, which show a blank. With `blankLeadingLiterals` a
// literal with no shown digit to its left is blanked too (grouping commas).
std::string fillTemplate(std::string_view layout, std::string_view digits, bool blankLeadingLiterals) {
  std::string out(layout);
  int next = static_cast<int>(digits.size()) - 1;
  for (int i = static_cast<int>(out.size()) - 1; i >= 0; --i) {
    if (!isDigitPosition(layout[i])) continue;
    if (next >= 0)
      out[i] = digits[next--];
    else
      out[i] = layout[i] == '#' ? ' ' : '0';
  }
  if (blankLeadingLiterals) {
    // With layout "##,###" and digits "12" the loop above leaves "  , 12"; this one blanks the
    // comma and stops at the 1, giving "    12".
    for (size_t i = 0; i < out.size() && (out[i] == ' ' || !isDigitPosition(layout[i])); ++i) out[i] = ' ';
  }
  return out;
}

std::string formatDate(const Picture& p, int64_t dayNumberValue) {
  const auto date = dayNumberValue >= kFirstValidDay && dayNumberValue <= kLastValidDay
                        ? calendarDate(static_cast<int32_t>(dayNumberValue))
                        : std::nullopt;
  if (!date) {
    // Without a valid date the literals stay and only the digit positions are blanked.
    std::string out(p.layout);
    for (char& c : out)
      if (isDigitPosition(c)) c = ' ';
    return out;
  }
  // 3 July 2024 gives 70000 + 300 + 24 = 70324, padded below to "070324". The layout may have at
  // most six digit positions, since each one takes the next digit unchecked.
  const int64_t mmddyy = date->month * 10000 + date->day * 100 + date->year % 100;
  std::string digits = std::to_string(mmddyy);
  digits.insert(0, static_cast<size_t>(6 - static_cast<int>(digits.size())), '0');
  // A leading-zero-blank position shows a blank only for a zero digit.
  std::string out(p.layout);
  size_t next = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (!isDigitPosition(p.layout[i])) continue;
    const char d = digits[next++];
    out[i] = (p.layout[i] == '#' && d == '0') ? ' ' : d;
  }
  return out;
}

}  // namespace

int digitPositions(std::string_view layout) {
  return static_cast<int>(std::count_if(layout.begin(), layout.end(), isDigitPosition));
}

std::string formatNumber(const Picture& p, int64_t value) {
  switch (p.kind) {
    case PictureKind::Numeric:
    case PictureKind::Pattern: {
      const std::string digits = magnitudeDigits(value);
      if (static_cast<int>(digits.size()) > digitPositions(p.layout)) return asterisks(p);
      // Zero is passed as no digits, so '#' positions stay blank instead of showing a 0.
      if (p.kind == PictureKind::Numeric) return fillTemplate(p.layout, value == 0 ? "" : digits, true);
      std::string zeroFilled = digits;
      // A pattern gets a digit for every position, so '#' shows 0 here too: 42 on five positions
      // becomes "00042". The check above keeps the subtraction from going below zero.
      zeroFilled.insert(0, static_cast<size_t>(digitPositions(p.layout)) - digits.size(), '0');
      return fillTemplate(p.layout, zeroFilled, false);
    }
    case PictureKind::Date: return formatDate(p, value);
    case PictureKind::ReportDate: {
      const auto date = value >= kFirstValidDay && value <= kLastValidDay
                            ? calendarDate(static_cast<int32_t>(value))
                            : std::nullopt;
      // Eleven blanks match the length of a formatted date such as "JUL  3,2024".
      return date ? formatReportDate(*date) : std::string(11, ' ');
    }
    case PictureKind::String: return formatText(p, std::to_string(value));
    case PictureKind::None: break;
  }
  return {};
}

std::string formatText(const Picture& p, std::string_view value) {
  // Text that is too long is cut without any mark, and a negative width counts as 0.
  std::string out(value.substr(0, static_cast<size_t>(std::max(p.width, 0))));
  out.resize(static_cast<size_t>(std::max(p.width, 0)), ' ');
  return out;
}

std::string formatReportDate(CalendarDate date) {
  static constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string out(kMonths[static_cast<size_t>(std::clamp(date.month, 1, 12) - 1)]);
  out += ' ';
  out += date.day < 10 ? " " + std::to_string(date.day) : std::to_string(date.day);
  out += ',';
  std::string year = std::to_string(date.year % 10000);
  // The year must not be negative; 987 becomes "0987".
  year.insert(0, 4 - year.size(), '0');
  return out + year;
}

}  // namespace domira
