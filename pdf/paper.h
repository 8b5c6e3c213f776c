// The paper the virtual printer draws on: its size, how many lines of 6 to the inch fit on
// it before the next sheet, and where the print head's first column sits.
#pragma once

#include <string_view>

namespace domira {

struct Paper {
  double width;        // in points, 72 to the inch
  double height;
  int lines;           // form length: line feeds past this many start the next sheet
  double leftMargin;   // the first column, from the sheet's left edge
};

inline constexpr double kPointsPerInch = 72;
inline constexpr double kLineHeight = kPointsPerInch / 6;

Paper letterPaper();  // 8 1/2 x 11 inches, 66 lines
Paper a4Paper();      // 210 x 297 mm, 70 lines
// One-across label stock, one page per label: 3 1/2 x 15/16 inches on a pitch of one inch
// (six lines).
Paper labelStock();

}  // namespace domira
