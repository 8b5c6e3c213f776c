/*
 * Checks the text that formatNumber and formatText produce, mostly at the limits of each picture.
 * Expected numbers are written with dots for blanks, which are swapped just before the comparison,
 * so padding can be counted by eye. A number with too many digits must fill the whole width with
 * asterisks, while a day number outside the valid range gives a date with only its slashes.
 */
#include "screens/pictures.h"

#include <gtest/gtest.h>

#include "data/codec.h"

namespace domira {
namespace {

struct PictureCase {
  Picture picture;
  int64_t value;
  std::string_view shown;  // '.' stands for a blank
};

std::string dotsToBlanks(std::string_view s) {
  std::string out(s);
  // Every dot is replaced, so a picture that shows a real dot cannot be checked this way.
  for (char& c : out)
    if (c == '.') c = ' ';
  return out;
}

TEST(Pictures, EveryPictureFormatsItsEdgeCases) {
  const int32_t jan3rd1989 = dayNumber({1989, 1, 3});
  // ListTotal has ten cells: 12,345,678 fills them exactly, and a ninth digit brings the
  // asterisks. Digit patterns keep leading zeros, so 501 as a zip is 00000-0501.
  const PictureCase cases[] = {
      {pictures::PageNumber, 0, "..0"},
      {pictures::PageNumber, 7, "..7"},
      {pictures::PageNumber, 999, "999"},
      {pictures::PageNumber, 1000, "***"},
      {pictures::Value, 0, "......0"},
      {pictures::Value, 1234, "..1,234"},
      {pictures::Value, 123456, "123,456"},
      {pictures::Value, 1234567, "*******"},
      {pictures::Value, -250, "....250"},  // no sign is ever shown
      {pictures::ReportTotal, 1234567, "1,234,567"},
      {pictures::ReportTotal, 999, "......999"},
      {pictures::ListTotal, 0, ".........0"},
      {pictures::ListTotal, 12345678, "12,345,678"},
      {pictures::ListTotal, 100000000, "**********"},
      {pictures::ListTotal, 999999999, "**********"},
      {pictures::MonthYear, 1288, "12/88"},
      {pictures::MonthYear, 588, "05/88"},
      {pictures::MonthYear, 0, "00/00"},
      {pictures::MonthYear, 12345, "*****"},
      {pictures::Zip, 501, "00000-0501"},
      {pictures::Zip, 123456789, "12345-6789"},
      {pictures::Phone, 1234567, "(000)123-4567"},
      {pictures::Phone, 12345678901, "*************"},
      {pictures::BirthDate, jan3rd1989, ".1/03/89"},
      {pictures::BirthDate, kFirstValidDay, ".1/01/01"},
      {pictures::BirthDate, kLastValidDay, "12/31/99"},
      {pictures::BirthDate, 0, "../../.."},
      {pictures::BirthDate, kLastValidDay + 1, "../../.."},
      {pictures::ReportDate, dayNumber({1990, 1, 5}), "JAN..5,1990"},
      {pictures::ReportDate, dayNumber({1989, 10, 31}), "OCT.31,1989"},
  };
  for (const PictureCase& c : cases) {
    EXPECT_EQ(formatNumber(c.picture, c.value), dotsToBlanks(c.shown))
        << "picture " << c.picture.layout << " value " << c.value;
  }
}

// Text that is too long loses its end without any asterisks.
TEST(Pictures, StringPicturesCutOrPad) {
  EXPECT_EQ(formatText(stringPicture(5), "AB"), "AB   ");
  EXPECT_EQ(formatText(stringPicture(3), "ABCDEF"), "ABC");
  EXPECT_EQ(formatText(stringPicture(2), ""), "  ");
}

}  // namespace
}  // namespace domira
