// Display pictures: how a value is formatted for the screen and the printer. A picture
// has a width and a kind. Numeric, pattern and date pictures are templates of
// positions: '#' a digit whose leading zero shows as a blank, '0' a digit that always
// shows, '9' a digit whose zero shows as 0, anything else a literal shown unchanged.
// The functions here are plain: screens and reports both format through them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/codec.h"

namespace domira {

enum class PictureKind : uint8_t {
  None,        // no picture: a stop field
  String,      // the first n characters, blank-padded
  Numeric,     // right-aligned on the digit positions, no sign
  Pattern,     // the digits fill the digit positions from the right, zeros shown
  Date,        // a day number shown as month, day and two-digit year
  ReportDate,  // the 11-position date of report headers: "JAN  5,1990"
};

struct Picture {
  PictureKind kind = PictureKind::None;
  std::string_view layout;  // the template; empty for string and report-date pictures
  int width = 0;

  constexpr bool takesDigitsOnly() const {
    return kind == PictureKind::Numeric || kind == PictureKind::Pattern || kind == PictureKind::Date;
  }
  constexpr bool operator==(const Picture& o) const {
    return kind == o.kind && layout == o.layout && width == o.width;
  }
};

constexpr Picture numericPicture(std::string_view layout) {
  return {PictureKind::Numeric, layout, static_cast<int>(layout.size())};
}
constexpr Picture patternPicture(std::string_view layout) {
  return {PictureKind::Pattern, layout, static_cast<int>(layout.size())};
}
constexpr Picture stringPicture(int width) { return {PictureKind::String, {}, width}; }

// Every picture the program's screens and reports use.
namespace pictures {
inline constexpr Picture PageNumber = numericPicture("##0");
inline constexpr Picture Value = numericPicture("###,##0");
inline constexpr Picture ReportTotal = numericPicture("#,###,##0");
inline constexpr Picture ListTotal = numericPicture("##,###,##0");
inline constexpr Picture MonthYear = patternPicture("99/99");  // stored as the number mmyy
inline constexpr Picture Zip = patternPicture("99999-9999");
inline constexpr Picture Phone = patternPicture("(999)999-9999");
inline constexpr Picture BirthDate{PictureKind::Date, "#9/99/99", 8};
inline constexpr Picture ReportDate{PictureKind::ReportDate, {}, 11};
}  // namespace pictures

constexpr bool isDigitPosition(char c) { return c == '#' || c == '0' || c == '9'; }
// The number of digit positions in a template.
int digitPositions(std::string_view layout);

// Formats a whole number by a numeric, pattern or date picture (a date picture takes a
// day number; so does the report date). A value too large for the picture fills the
// field with asterisks.
std::string formatNumber(const Picture& picture, int64_t value);
// Formats text by a string picture: cut or blank-padded to the width.
std::string formatText(const Picture& picture, std::string_view value);
// The 11-position report date of a calendar day: "JAN  5,1990", "OCT 31,1989".
std::string formatReportDate(CalendarDate date);

}  // namespace domira
