/*
 * Builds the top and bottom of a printed list page as sections of printer codes and text. The
 * header is put together from the shape a list passes in, while the footer is one section shared
 * by its callers. They work as a pair: the header switches condensed print on and the footer
 * switches it off before the form feed.
 */
#include "reports/list_sections.h"

#include <string>
#include <vector>

namespace domira {

using namespace printer_bytes;

Section listPageHeader(const ListHeaderShape& shape) {
  // Pieces hold views, so the rule's text must outlive the section's construction.
  const std::string rule(static_cast<size_t>(shape.ruleLength), '=');
  std::vector<Piece> pieces = {LF,
                               LF,
                               CR,
                               CondensedOn,
                               toColumn(shape.titleColumn),
                               shape.title,
                               blanks(1),
                               variable(ReportVariable::ReportDate, pictures::ReportDate),
                               LF,
                               LF,
                               LF,
                               CR};
  for (const ColumnHeading& heading : shape.headings) {
    pieces.push_back(toColumn(heading.column));
    pieces.push_back(heading.text);
  }
  pieces.insert(pieces.end(), {LF, CR, toColumn(shape.ruleColumn), std::string_view(rule), CR, LF, CR});
  return Section(pieces);
}

const Section& listPageFooter() {
  static const Section footer = {LF, CR, blanks(67), "PAGE", blanks(1),
                                 variable(ReportVariable::PageNumber, pictures::PageNumber),
                                 blanks(1), CondensedOff, CR, LF, CR, FF, CR};
  return footer;
}

}  // namespace domira
