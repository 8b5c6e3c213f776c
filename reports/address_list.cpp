// The address list: one line of 131 columns per person, in the order of last names,
// with no total.
#include "data/layouts.h"
#include "reports/address_lines.h"
#include "reports/list_sections.h"
#include "reports/printed_reports.h"

namespace domira {
namespace {

using namespace printer_bytes;

constexpr auto kPrintedName = ReportVariable::FirstText;

void buildName(const RecordBuffer& address, ReportTexts& texts) { texts[0] = personName(address); }

constexpr ColumnHeading kHeadings[] = {{12, "NAME"}, {43, "STREET"}, {70, "CITY"},   {93, "ST"},
                                       {100, "ZIP"}, {111, "DOB"},   {122, "PHONE #"}};
// Made the first time the list is printed, not at every start.
const RecordReport& addressList() {
  static const Section header = listPageHeader({"ADDRESS LIST AS OF", 53, kHeadings, 12, 120});
  static const Section detail = {toColumn(12),  variable(kPrintedName, stringPicture(30)),
                                 toColumn(43),  field(ADD::STREET),
                                 toColumn(70),  field(ADD::CITY),
                                 toColumn(93),  field(ADD::STATE),
                                 toColumn(97),  field(ADD::ZIP, pictures::Zip),
                                 toColumn(109), field(ADD::BIRTH_DATE, pictures::BirthDate),
                                 toColumn(119), field(ADD::PHONE, pictures::Phone),
                                 CR,            LF,
                                 CR};
  static const Section end = {CR};
  static const RecordReport list{FileId::Address,  header,       detail, end, listPageFooter(),
                                 kListBodyLength, std::nullopt, buildName};
  return list;
}

}  // namespace

void PRNT_ADDRESS(ProgramContext& ctx) { printRecords(ctx, addressList()); }

}  // namespace domira
