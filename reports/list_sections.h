// What the printed lists share: the page header's shape (a title with the report date,
// the column headings, a rule of "=" characters), the page footer with the page number,
// and the page body of 50 lines.
#pragma once

#include <span>
#include <string_view>

#include "printing/report_writer.h"

namespace domira {

inline constexpr int kListBodyLength = 50;

struct ColumnHeading {
  int column;
  std::string_view text;
};

struct ListHeaderShape {
  std::string_view title;  // followed by one blank and the report date
  int titleColumn;
  std::span<const ColumnHeading> headings;
  int ruleColumn;
  int ruleLength;
};

// Lines 1 and 2 blank, the title on line 3, the headings on line 6 and the rule on
// line 7; it switches the printer to condensed print.
Section listPageHeader(const ListHeaderShape& shape);
// A blank line and "PAGE" with the page number after body line 50, then a form feed; it
// switches condensed print off again.
const Section& listPageFooter();

}  // namespace domira
