/*
 * Ties each printout to its document name, its stock, its source file and the function that prints
 * it, so that one call can start any of them.
 */
#include "reports/report_jobs.h"

#include "context/program_context.h"
#include "reports/printed_reports.h"

namespace domira {

const ReportJob kHomeInventoryJob{"inventory", "home-inventory", PrintMedia::Sheets, FileId::Items, PRNT_INV};
const ReportJob kValuablesJob{"valuables", "valuables-inventory", PrintMedia::Sheets, FileId::Valuable, PRNT_VAL};
const ReportJob kPapersJob{"papers", "important-papers-inventory", PrintMedia::Sheets, FileId::Papers, PRNT_PAPERS};
const ReportJob kAddressListJob{"addresses", "address-list", PrintMedia::Sheets, FileId::Address, PRNT_ADDRESS};
const ReportJob kMailingLabelsJob{"labels", "mailing-labels", PrintMedia::Labels, FileId::Address, PRNT_LABELS};
const ReportJob kOneLabelJob{"", "mailing-label", PrintMedia::Labels, FileId::Address, PRNT_LABEL};

std::span<const ReportJob* const> commandReports() {
  // Static, because the span returned only points at the array. The one-label job is left out: it
  // has no command name and prints the address in the buffer.
  static constexpr const ReportJob* kReports[] = {&kHomeInventoryJob, &kValuablesJob, &kPapersJob,
                                                  &kAddressListJob, &kMailingLabelsJob};
  return kReports;
}

void printJob(ProgramContext& ctx, const ReportJob& job) {
  // The printer must know the job before the first byte of it is printed. The clock is read on
  // each run, so a second copy carries its own time.
  ctx.printer.nextJob(PrintJob{job.document, job.media, ctx.clock.now()});
  job.print(ctx);
}

}  // namespace domira
