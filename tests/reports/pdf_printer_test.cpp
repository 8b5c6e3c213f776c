// The PDF printers and one job per report, through the printer setting, the print
// prompts and the device-error prompt.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <stdexcept>

#include "reports/print_prompts.h"
#include "reports/printed_reports.h"
#include "printers/printer_port.h"
#include "reports/report_jobs.h"
#include "reports/report_program.h"
#include "printers/pdf_printer.h"
#include "testing/faulty_file_io.h"
#include "testing/pdf_tools.h"
#include "testing/sample_household.h"

namespace domira::testing {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

int linesIn(const std::filesystem::path& path) {
  const std::string text = contentsOf(path);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct PromptCase {
  void (*prompt)(ProgramContext&);
  const ReportJob& job;
};
const PromptCase kPrompts[] = {
    {GET_READY, kHomeInventoryJob},   {GET_READY1, kValuablesJob},     {GET_READY2, kPapersJob},
    {GET_READY3, kAddressListJob},    {GET_READY4, kMailingLabelsJob}, {GET_READY5, kOneLabelJob},
};

// What the prompt prints on one F10, as the bytes a printer gets.
std::string promptBytes(const PromptCase& c) {
  ReportProgram p;
  fillSampleHousehold(p.ctx);
  p.typeWhenWaiting({Key::F10, Key::Esc});
  c.prompt(p.ctx);
  return p.printer.bytes;
}

TEST(PdfPrinter, EachReportThroughItsPromptBecomesOnePdfNamedByReportAndTime) {
  TempDirectory out;
  for (const PromptCase& c : kPrompts) {
    SCOPED_TRACE(std::string(c.job.document));
    const auto folder = out.path() / c.job.document;
    std::filesystem::create_directory(folder);
    auto device = printerFor("pdf:" + folder.string());
    ReportProgram p(device.get());
    fillSampleHousehold(p.ctx);
    p.typeWhenWaiting({Key::F10, Key::Esc});
    c.prompt(p.ctx);

    // The run started at 10:00 on 5 January 1990.
    const auto pdf = folder / (std::string(c.job.document) + "-19900105-100000.pdf");
    ASSERT_EQ(filesIn(folder), std::vector{pdf});
    EXPECT_EQ(modeOf(pdf), 0600u);
    EXPECT_EQ(qpdfProblems(pdf), "");
    const bool labels = c.job.media == PrintMedia::Labels;
    const std::vector<std::string> pages = streamPageTexts(promptBytes(c), labels ? 6 : 66);
    std::vector<std::string> printed = pdfPageTexts(pdf, labels ? kPicaPitch : kCondensedPitch);
    for (std::string& page : printed) page = trimmedPage(page);
    EXPECT_EQ(printed, pages);
    EXPECT_EQ(pdfInfo(pdf, "Page size"), labels ? "252 x 67.5 pts" : "612 x 792 pts (letter)");
    // The name on the second line of a label, the page number on line 59 of a list.
    EXPECT_EQ(pdfLineOf(pdf, labels ? "SMITH" : "PAGE"), labels ? 2 : 59);
  }
}

// The prompt's first message line names the file a run made (its name, when the whole
// path is too long); a printer that makes no file leaves the line as it was.
TEST(PdfPrinter, ThePromptNamesTheFileItMade) {
  TempDirectory out;
  const std::string advice = "Make Sure Printer Is On And Paper Is Aligned";
  const struct {
    std::string setting;
    std::string shown;
  } cases[] = {
      {"pdf:" + out.path().string(), "Made home-inventory-19900105-100000.pdf"},
      {"pdf:" + (out.path() / "i.pdf").string(), "Made " + (out.path() / "i.pdf").string()},
      {"|cat > /dev/null", advice},
      {"pdf|cat > /dev/null", advice},
  };
  for (const auto& c : cases) {
    auto device = printerFor(c.setting);
    ReportProgram p(device.get());
    p.typeWhenWaiting({Key::F10, Key::Esc});
    GET_READY(p.ctx);
    ASSERT_EQ(p.waitScreens.size(), 2u) << c.setting;
    EXPECT_NE(p.waitScreens[0].find(advice), std::string::npos);
    EXPECT_NE(p.waitScreens[1].find(c.shown), std::string::npos) << c.setting << "\n" << p.waitScreens[1];
  }
}

TEST(PdfPrinter, ListsGoOnA4WhenThePaperSaysSoAndAnUnknownPaperIsRefused) {
  TempDirectory out;
  auto device = printerFor("pdf:" + (out.path() / "list.pdf").string(), {}, "A4");
  ReportProgram p(device.get());
  printJob(p.ctx, kAddressListJob);
  EXPECT_EQ(pdfInfo(out.path() / "list.pdf", "Page size"), "595.276 x 841.89 pts (A4)");
  EXPECT_THROW(printerFor("pdf:x.pdf", {}, "legal"), std::invalid_argument);
  EXPECT_NO_THROW(printerFor("|lp", {}, "legal"));  // only a PDF printer has paper
}

TEST(PdfPrinter, AFileIsWrittenAnewForEachRunForItsOwnerOnly) {
  TempDirectory out;
  const auto path = out.path() / "report.pdf";
  {
    std::ofstream old(path);
    old << "an older file";
  }
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  auto device = printerFor("pdf:" + path.string());
  ReportProgram p(device.get());
  fillSampleHousehold(p.ctx);
  printJob(p.ctx, kHomeInventoryJob);
  EXPECT_EQ(pdfInfo(path, "Pages"), "2");
  printJob(p.ctx, kAddressListJob);
  EXPECT_EQ(pdfInfo(path, "Pages"), "1");
  EXPECT_EQ(qpdfProblems(path), "");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(filesIn(out.path()), std::vector{path});  // nothing left beside it
}

TEST(PdfPrinter, TwoRunsInOneSecondMakeTwoFiles) {
  TempDirectory out;
  auto device = printerFor("pdf:" + out.path().string());
  ReportProgram p(device.get());
  p.typeWhenWaiting({Key::F10, Key::F10, Key::Esc});
  GET_READY(p.ctx);
  EXPECT_EQ(filesIn(out.path()), (std::vector{out.path() / "home-inventory-19900105-100000-2.pdf",
                                              out.path() / "home-inventory-19900105-100000.pdf"}));
}

TEST(OneJobPerReport, ACommandRunsOncePerF10WithTheLeadingCRAtTheHeadOfTheReport) {
  TempDirectory out;
  const auto runs = out.path() / "runs";
  const auto bytes = out.path() / "bytes";
  auto device = printerFor("|echo run >> " + quoted(runs) + "; cat >> " + quoted(bytes));
  ReportProgram p(device.get());
  fillSampleHousehold(p.ctx);
  p.typeWhenWaiting({Key::F10, Key::F10, Key::Esc});
  GET_READY4(p.ctx);
  EXPECT_EQ(linesIn(runs), 2);
  const std::string once = promptBytes(kPrompts[4]);
  EXPECT_EQ(contentsOf(bytes), once + once);

  // And a PDF for each.
  auto pdfDevice = printerFor("pdf|n=$(($(cat " + quoted(runs) + " | wc -l) + 1)); echo run >> " + quoted(runs) +
                              "; cat > " + quoted(out.path()) + "/run$n.pdf");
  ReportProgram q(pdfDevice.get());
  q.typeWhenWaiting({Key::F10, Key::F10, Key::Esc});
  GET_READY(q.ctx);
  EXPECT_EQ(linesIn(runs), 4);
  for (const char* name : {"run3.pdf", "run4.pdf"}) {
    EXPECT_EQ(pdfInfo(out.path() / name, "Pages"), "1");
    EXPECT_EQ(qpdfProblems(out.path() / name), "");
  }
}

TEST(OneJobPerReport, ALoneCRIsHeldForTheRunThatFollowsItAndNeverSentAlone) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string_view>> runs;
    std::string sent;
    int commandRuns;
  };
  const Case cases[] = {
      {"a lone CR, then a report", {{"\r"}, {"\n\rA", "B"}}, "\r\n\rAB", 1},
      {"a lone CR that no report follows", {{"\r"}}, "", 0},
      {"two lone CRs: the first had no report", {{"\r"}, {"\r"}, {"A"}}, "\rA", 1},
      {"a CR with more is a report", {{"\r", "\f"}, {"\r\r"}}, "\r\f\r\r", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory out;
    auto device = printerFor("|echo run >> " + quoted(out.path() / "runs") + "; cat >> " + quoted(out.path() / "sent"));
    for (const auto& run : c.runs) {
      ASSERT_FALSE(device->open());
      for (std::string_view bytes : run) ASSERT_FALSE(device->write(bytes));
      ASSERT_FALSE(device->close());
    }
    EXPECT_EQ(contentsOf(out.path() / "sent"), c.sent);
    EXPECT_EQ(linesIn(out.path() / "runs"), c.commandRuns);
  }
}

TEST(PdfPrinter, AMissingFolderIsAFaultAtTheOpening) {
  TempDirectory out;
  const std::string missing = (out.path() / "no-such-folder").string();
  for (const std::string& setting : {"pdf:" + missing, "pdf:" + missing + "/report.pdf"}) {
    const auto fault = printerFor(setting)->open();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->cause, "Folder not found");
  }
  // Through the prompt: Ignore goes on without the printer, and no file is made.
  auto device = printerFor("pdf:" + missing);
  ReportProgram p(device.get());
  p.answerEveryPromptWith(charKey('i'));
  PRNT_INV(p.ctx);
  ASSERT_EQ(p.waitScreens.size(), 2u);  // the leading CR's run, then the report's
  EXPECT_NE(p.waitScreens[0].find("Folder not found"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// A file that will not grow (here the file size limit) stops the PDF; once it can grow,
// Retry sends what was held back and the PDF is whole.
TEST(PdfPrinter, RetryAfterAFileThatWouldNotGrowCompletesThePdf) {
  TempDirectory out;
  const auto path = out.path() / "big.pdf";
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto device = printerFor("pdf:" + path.string());
  ReportProgram p(device.get());
  fillSampleHousehold(p.ctx);
  rlimit limited = saved;
  limited.rlim_cur = 2000;
  setrlimit(RLIMIT_FSIZE, &limited);
  int faults = 0;
  p.console.beforeKey = [&] {
    ++faults;
    setrlimit(RLIMIT_FSIZE, &saved);
    p.console.type(charKey('r'));
  };
  PRNT_INV(p.ctx);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_GE(faults, 1);
  EXPECT_EQ(qpdfProblems(path), "");
  EXPECT_EQ(pdfInfo(path, "Pages"), "2");
}

TEST(PdfPrinter, ACommandThatFailsIsAFaultAtTheCloseAndRetryGivesItTheWholePdf) {
  TempDirectory out;
  const auto flag = out.path() / "flag";
  const auto pdf = out.path() / "got.pdf";
  const std::string command = "if [ -e " + quoted(flag) + " ]; then cat > " + quoted(pdf) + "; else touch " +
                              quoted(flag) + "; exit 3; fi";
  auto device = printerFor("pdf|" + command);
  ASSERT_FALSE(device->open());
  ASSERT_FALSE(device->write("\r\nPAGE ONE\f"));
  const auto fault = device->close();
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->device, command);
  EXPECT_EQ(fault->cause, "Printer command failed (exit code 3)");
  EXPECT_FALSE(device->close());  // the retry
  EXPECT_EQ(qpdfProblems(pdf), "");
  EXPECT_EQ(pdfPageTexts(pdf, kPicaPitch).at(0).find("PAGE ONE") != std::string::npos, true);
}

// The new PDF cannot take the place of the file (a folder has its name); once the way is
// clear, Retry puts it there.
TEST(PdfPrinter, RetryAfterTheFileCouldNotBeReplacedPutsTheNewOneInItsPlace) {
  TempDirectory out;
  const auto path = out.path() / "report.pdf";
  std::filesystem::create_directory(path);
  auto device = printerFor("pdf:" + path.string());
  ASSERT_FALSE(device->open());
  ASSERT_FALSE(device->write("\r\nPAGE ONE\f"));
  const auto fault = device->close();
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->device, path.string());
  std::filesystem::remove(path);
  EXPECT_FALSE(device->close());  // the retry
  EXPECT_EQ(qpdfProblems(path), "");
  EXPECT_EQ(filesIn(out.path()), std::vector{path});
}

// The disk failing at any write, flush or rename of a PDF: a write the file would not
// take is tried again, a failed flush loses the run ("Disk full", at the retry too), a
// failed rename or folder flush is made good by the retry. Once the printer is done with,
// the name holds the whole PDF or nothing, and no temporary file is left.
TEST(PdfPrinter, AFullDiskAtAnyStepLeavesTheWholePdfOrNone) {
  const std::string report = "\r\n" + std::string(3000, 'X') + "\r\n\f";
  for (const bool toFolder : {true, false}) {
    SCOPED_TRACE(toFolder ? "into a folder" : "into a named file");
    // True when the run, or its one retry, made the PDF.
    const auto run = [&](FaultyFileIo& io, const std::filesystem::path& dir) {
      auto device = pdfPrinter(pdfPath(toFolder ? dir.string() : (dir / "list.pdf").string()), letterPaper(), {}, &io);
      EXPECT_FALSE(device->open());
      if (auto fault = device->write(report)) {
        EXPECT_EQ(fault->cause, "Disk full");
        if (device->retryWrite(report)) return false;
      }
      if (auto fault = device->close()) {
        EXPECT_EQ(fault->cause, "Disk full");
        if (device->close()) return false;
      }
      return !device->madeDocument().empty();
    };
    long calls = 0;
    {
      TempDirectory dir;
      FaultyFileIo io;
      ASSERT_TRUE(run(io, dir.path()));
      calls = io.changingCalls();
      ASSERT_EQ(filesIn(dir.path()).size(), 1u);
    }
    int lost = 0;
    for (const auto fault : {FaultyFileIo::Fault::NoSpace, FaultyFileIo::Fault::ShortWrite})
      for (long call = 1; call <= calls; ++call) {
        SCOPED_TRACE("fault at call " + std::to_string(call));
        TempDirectory dir;
        FaultyFileIo io;
        io.strikeAt(call, fault);
        const bool made = run(io, dir.path());
        lost += !made;
        const auto files = filesIn(dir.path());
        ASSERT_EQ(files.size(), made ? 1u : 0u) << "a part of a PDF, or a temporary file, is left";
        // (Its size may differ from the first run's by the compressed time of its making.)
        if (made) {
          EXPECT_EQ(qpdfProblems(files[0]), "");
        }
      }
    EXPECT_GT(lost, 0);  // the flush failing is met
  }
}

TEST(PdfPrinter, BreakingOffTheWaitForTheCommandStopsIt) {
  auto device = printerFor("pdf|sleep 30");
  device->whileWaiting([] { return true; });
  ASSERT_FALSE(device->open());
  ASSERT_FALSE(device->write("\r\nPAGE ONE\f"));
  const auto fault = device->close();
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->cause, "Ctrl-Break: printer command stopped");
}

}  // namespace
}  // namespace domira::testing
