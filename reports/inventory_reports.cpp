// The home inventory, valuables and important papers lists: one shape with other texts
// and fields. A detail is one line of 127 columns; the total takes two lines.
#include "data/layouts.h"
#include "reports/list_sections.h"
#include "reports/printed_reports.h"

namespace domira {
namespace {

using namespace printer_bytes;

// Makes the closing line under a list. The longest label, "Total Valuables Inventory", has 25
// characters and runs from column 89 to 113, so a longer wording has five columns to spare before
// the amount at 119.
Section totalLine(std::string_view label) {
  return {LF, CR, toColumn(89), label, toColumn(119), variable(ReportVariable::RunningTotal, pictures::ReportTotal),
          CR, LF, CR};
}

// These columns are set apart from those in the detail and need not be equal: MODEL NO stands at
// 69 over a field at 68, VALUE at 122 over one at 121. Moving a field means looking at both.
constexpr ColumnHeading kItemHeadings[] = {{14, "ROOM"},  {31, "ITEM DESCRIPTION"}, {69, "MODEL NO"},
                                           {82, "SER NO"}, {115, "DOP"},           {122, "VALUE"}};
// Each list's sections are made the first time it is printed, not at every start.
const RecordReport& itemList() {
  // The rule of 114 characters from column 14 ends at column 127, the last one of the detail.
  static const Section header = listPageHeader({"HOME INVENTORY AS OF", 53, kItemHeadings, 14, 114});
  static const Section detail = {toColumn(14),  field(ITM::ROOM),
                                 toColumn(31),  field(ITM::ITEM),
                                 toColumn(68),  field(ITM::MODEL_NO),
                                 toColumn(82),  field(ITM::SER_NO),
                                 toColumn(114), field(ITM::DOP, pictures::MonthYear),
                                 toColumn(121), field(ITM::VALUE, pictures::Value),
                                 CR,            LF,
                                 CR};
  static const Section total = totalLine("Total Home Inventory");
  // The value field is named here again, apart from the detail, so a change of field must be made
  // in both places. The mailing labels, which have no total, give nothing here.
  static const RecordReport list{FileId::Items, header, detail, total, listPageFooter(), kListBodyLength, ITM::VALUE};
  return list;
}

constexpr ColumnHeading kValuableHeadings[] = {{14, "VALUABLE DESCRIPTION"}, {51, "LOCATION"}, {73, "SERIAL NUMBER"},
                                               {104, "INSURED"},             {115, "DOP"},     {123, "VALUE"}};
const RecordReport& valuableList() {
  // A longer title starts further left, which keeps its middle near column 62: 25 characters from
  // 49 here, 20 from 53 for the home inventory, 32 from 46 for the papers.
  static const Section header = listPageHeader({"VALUABLES INVENTORY AS OF", 49, kValuableHeadings, 14, 114});
  static const Section detail = {toColumn(14),  field(VAL::VALUABLE),
                                 toColumn(51),  field(VAL::LOCATION),
                                 toColumn(73),  field(VAL::SERIAL_NO),
                                 toColumn(106), field(VAL::INSURED),
                                 toColumn(114), field(VAL::DOP, pictures::MonthYear),
                                 toColumn(121), field(VAL::VALUE, pictures::Value),
                                 CR,            LF,
                                 CR};
  static const Section total = totalLine("Total Valuables Inventory");
  static const RecordReport list{FileId::Valuable, header, detail, total, listPageFooter(), kListBodyLength,
                                 VAL::VALUE};
  return list;
}

constexpr ColumnHeading kPaperHeadings[] = {{14, "PAPER DESCRIPTION"}, {53, "LOCATION"}, {77, "IDENT. NUMBER"},
                                            {113, "D/A"},              {123, "VALUE"}};
const RecordReport& paperList() {
  static const Section header = listPageHeader({"IMPORTANT PAPERS INVENTORY AS OF", 46, kPaperHeadings, 14, 114});
  // The date is printed as month and year like DOP in the other two lists, but starts two columns
  // further left, at 112.
  static const Section detail = {toColumn(14),  field(PAP::TITLE),
                                 toColumn(53),  field(PAP::LOCATION),
                                 toColumn(77),  field(PAP::PAPER_ID),
                                 toColumn(112), field(PAP::DATE_ACQUIRE, pictures::MonthYear),
                                 toColumn(121), field(PAP::VALUE, pictures::Value),
                                 CR,            LF,
                                 CR};
  static const Section total = totalLine("Total Papers Inventory");
  static const RecordReport list{FileId::Papers, header, detail, total, listPageFooter(), kListBodyLength, PAP::VALUE};
  return list;
}

}  // namespace

// The three entry points differ only in the list they hand over; a change to printRecords reaches
// them all, and the labels for the whole address book too.
void PRNT_INV(ProgramContext& ctx) { printRecords(ctx, itemList()); }

void PRNT_VAL(ProgramContext& ctx) { printRecords(ctx, valuableList()); }

void PRNT_PAPERS(ProgramContext& ctx) { printRecords(ctx, paperList()); }

}  // namespace domira
