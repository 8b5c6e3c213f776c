// `domira print` through the real program: each report with the bytes of the interactive
// run, as a PDF, and its usage and failures.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/run_domira.h"
#include "reports/report_jobs.h"
#include "testing/pdf_tools.h"
#include "testing/sample_household.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

// The sample household in the program's files, and what each report prints of it today.
class PrintedHousehold {
 public:
  PrintedHousehold() {
    program_.openFiles();
    fillSampleHousehold(program_.ctx);
    program_.clock.set(SystemClock().now());
    for (const ReportJob* job : commandReports()) {
      program_.printer.bytes.clear();
      printJob(program_.ctx, *job);
      bytes_.push_back(program_.printer.bytes);
    }
    for (const FileDef& def : kFiles) program_.ctx.file(def.id).close();
    program_.ctx.directoryLock.release();  // for the commands to take
  }
  const std::filesystem::path& directory() const { return program_.dir.path(); }
  const std::string& bytesOf(size_t report) const { return bytes_.at(report); }

 private:
  TestProgram program_;
  std::vector<std::string> bytes_;
};

TEST(PrintCommand, EachReportPrintsTheBytesOfTheInteractiveRunOrTheirPdf) {
  PrintedHousehold household;
  TempDirectory out;
  const auto reports = commandReports();
  for (size_t i = 0; i < reports.size(); ++i) {
    const ReportJob& job = *reports[i];
    SCOPED_TRACE(std::string(job.command));
    const auto raw = out.path() / (std::string(job.command) + ".prn");
    const Ran printed = runDomira({"-d", household.directory().string(), "print", std::string(job.command),
                                   "--printer", raw.string()},
                                  out.path());
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(contentsOf(raw), household.bytesOf(i));

    const auto pdf = out.path() / (std::string(job.command) + ".pdf");
    const Ran made = runDomira({"-d", household.directory().string(), "print", std::string(job.command), "--pdf",
                                pdf.string()},
                               out.path());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.err, "");  // no progress when standard error is no terminal
    EXPECT_EQ(qpdfProblems(pdf), "");
    const bool labels = job.media == PrintMedia::Labels;
    std::vector<std::string> pages = pdfPageTexts(pdf, labels ? kPicaPitch : kCondensedPitch);
    for (std::string& page : pages) page = trimmedPage(page);
    EXPECT_EQ(pages, streamPageTexts(household.bytesOf(i), labels ? 6 : 66));
  }
}

TEST(PrintCommand, WrongUsageAndFailures) {
  PrintedHousehold household;
  TempDirectory empty;
  const std::string dir = household.directory().string();
  // A font configuration that knows no fonts, as on a machine without fonts-dejavu-core.
  TempDirectory fonts;
  const auto noFonts = fonts.path() / "fonts.conf";
  std::ofstream(noFonts) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {{"-d", dir, "print"}, {}, 2, "REPORT is required"},
      {{"-d", dir, "print", "items"}, {}, 2, "no report named 'items' (inventory, valuables, papers, addresses, labels, claim)"},
      {{"-d", dir, "print", "inventory", "--pdf", "a.pdf", "--printer", "x"}, {}, 2, "excludes"},
      {{"-d", dir, "print", "inventory", "--printer", "pdf:/no/such/folder"}, {}, 1,
       "domira: Error on /no/such/folder: Folder not found\n"},
      {{"-d", dir, "print", "labels", "--printer", "pdf|exit 4"}, {}, 1,
       "domira: Error on exit 4: Printer command failed (exit code 4)\n"},
      {{"-d", dir, "print", "inventory", "--pdf", "a.pdf"}, {"DOMIRA_PAPER=legal"}, 2,
       "domira: DOMIRA_PAPER must be letter or a4, not \"legal\"\n"},
      {{"-d", dir, "print", "inventory", "--pdf", "b.pdf"}, {"FONTCONFIG_FILE=" + noFonts.string()}, 1,
       "domira: Error on b.pdf: Font DejaVu Sans Mono not installed\n"},
      // The PDF library's writes fail in the program's own output and come back through it.
      {{"-d", dir, "print", "inventory", "--pdf", "/dev/full"}, {}, 1, "domira: Error on /dev/full: Disk full\n"},
      {{"-d", empty.path().string(), "print", "inventory"}, {}, 1,
       "domira: ITEMS.DAT not found (the program makes it when it starts)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Ran ran = runDomira(c.arguments, empty.path(), c.environment);
    EXPECT_EQ(ran.exitCode, c.exitCode);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "");
  }
  EXPECT_EQ(entriesOf(empty.path()), std::vector<std::string>{});  // nothing made where it failed
}

}  // namespace
}  // namespace domira::testing
