// The home inventory, valuables and important papers lists: one shape with other texts
// and fields. A detail is one line of 127 columns; the total takes two lines.
#include "data/layouts.h"
#include "reports/list_sections.h"
#include "reports/printed_reports.h"

namespace domira {
namespace {

using namespace printer_bytes;

Section totalLine(std::string_view label) {
  return {LF, CR, toColumn(89), label, toColumn(119), variable(ReportVariable::RunningTotal, pictures::ReportTotal),
          CR, LF, CR};
}

constexpr ColumnHeading kItemHeadings[] = {{14, "ROOM"},  {31, "ITEM DESCRIPTION"}, {69, "MODEL NO"},
                                           {82, "SER NO"}, {115, "DOP"},           {122, "VALUE"}};
const Section kItemHeader = listPageHeader({"HOME INVENTORY AS OF", 53, kItemHeadings, 14, 114});
const Section kItemDetail = {toColumn(14),  field(ITM::ROOM),
                             toColumn(31),  field(ITM::ITEM),
                             toColumn(68),  field(ITM::MODEL_NO),
                             toColumn(82),  field(ITM::SER_NO),
                             toColumn(114), field(ITM::DOP, pictures::MonthYear),
                             toColumn(121), field(ITM::VALUE, pictures::Value),
                             CR,            LF,
                             CR};
const Section kItemTotal = totalLine("Total Home Inventory");

constexpr ColumnHeading kValuableHeadings[] = {{14, "VALUABLE DESCRIPTION"}, {51, "LOCATION"}, {73, "SERIAL NUMBER"},
                                               {104, "INSURED"},             {115, "DOP"},     {123, "VALUE"}};
const Section kValuableHeader = listPageHeader({"VALUABLES INVENTORY AS OF", 49, kValuableHeadings, 14, 114});
const Section kValuableDetail = {toColumn(14),  field(VAL::VALUABLE),
                                 toColumn(51),  field(VAL::LOCATION),
                                 toColumn(73),  field(VAL::SERIAL_NO),
                                 toColumn(106), field(VAL::INSURED),
                                 toColumn(114), field(VAL::DOP, pictures::MonthYear),
                                 toColumn(121), field(VAL::VALUE, pictures::Value),
                                 CR,            LF,
                                 CR};
const Section kValuableTotal = totalLine("Total Valuables Inventory");

constexpr ColumnHeading kPaperHeadings[] = {{14, "PAPER DESCRIPTION"}, {53, "LOCATION"}, {77, "IDENT. NUMBER"},
                                            {113, "D/A"},              {123, "VALUE"}};
const Section kPaperHeader = listPageHeader({"IMPORTANT PAPERS INVENTORY AS OF", 46, kPaperHeadings, 14, 114});
const Section kPaperDetail = {toColumn(14),  field(PAP::TITLE),
                              toColumn(53),  field(PAP::LOCATION),
                              toColumn(77),  field(PAP::PAPER_ID),
                              toColumn(112), field(PAP::DATE_ACQUIRE, pictures::MonthYear),
                              toColumn(121), field(PAP::VALUE, pictures::Value),
                              CR,            LF,
                              CR};
const Section kPaperTotal = totalLine("Total Papers Inventory");

}  // namespace

void PRNT_INV(ProgramContext& ctx) {
  printRecords(ctx, {FileId::Items, kItemHeader, kItemDetail, kItemTotal, listPageFooter(), kListBodyLength,
                     ITM::VALUE});
}

void PRNT_VAL(ProgramContext& ctx) {
  printRecords(ctx, {FileId::Valuable, kValuableHeader, kValuableDetail, kValuableTotal, listPageFooter(),
                     kListBodyLength, VAL::VALUE});
}

void PRNT_PAPERS(ProgramContext& ctx) {
  printRecords(ctx, {FileId::Papers, kPaperHeader, kPaperDetail, kPaperTotal, listPageFooter(), kListBodyLength,
                     PAP::VALUE});
}

}  // namespace domira
