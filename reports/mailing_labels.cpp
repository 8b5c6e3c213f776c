// Mailing labels for one-across stock of 3 1/2 by 15/16 inches: six lines a label, in
// the printer's normal pitch, with no pages and so no header, footer or form feed.
#include "data/layouts.h"
#include "printing/report_writer.h"
#include "reports/address_lines.h"
#include "reports/printed_reports.h"

namespace domira {
namespace {

using namespace printer_bytes;

constexpr auto kNameLine = ReportVariable::FirstText;
constexpr auto kCityLine = ReportVariable::SecondText;

void buildLines(const RecordBuffer& address, ReportTexts& texts) {
  texts[0] = personName(address);
  texts[1] = cityLine(address);
}

// Made the first time labels are printed, not at every start.
const RecordReport& labels() {
  static const Section onlyCR = {CR};
  static const Section label = {LF, CR, blanks(1),  variable(kNameLine, stringPicture(30)),
                                LF, CR, blanks(1),  field(ADD::STREET),
                                LF, CR, blanks(1),  variable(kCityLine, stringPicture(30)),
                                LF, CR, blanks(21), field(ADD::ZIP, pictures::Zip),
                                CR, LF, LF,         CR};
  static const RecordReport report{FileId::Address, onlyCR, label, onlyCR, onlyCR, 0, std::nullopt, buildLines};
  return report;
}

}  // namespace

void PRNT_LABELS(ProgramContext& ctx) { printRecords(ctx, labels()); }

void PRNT_LABEL(ProgramContext& ctx) { printBufferedRecord(ctx, labels()); }

}  // namespace domira
