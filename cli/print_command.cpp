// print REPORT [--pdf FILE | --printer SETTING]
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "cli/command.h"
#include "cli/print_claim.h"
#include "context/program_context.h"
#include "exchange/register_files.h"
#include "pc/clock.h"
#include "pc/file_io.h"
#include "printers/pdf_printer.h"
#include "printers/printer_port.h"
#include "reports/report_jobs.h"

namespace domira::cli {

namespace {

constexpr UsageLine kUsage[] = {
    {"print REPORT [--pdf FILE]", "prints a report, or makes its PDF"},
    {"print REPORT --printer SETTING", "prints it to the printer named"},
    {"print claim [--register R] [--room ROOM] [--insured] --pdf FILE", "the claim PDF"},
};

std::string reportNames() {
  std::string names;
  for (const ReportJob* job : commandReports()) names += (names.empty() ? "" : ", ") + std::string(job->command);
  return names;
}

// The printer as the command sees it: it counts the pages that have gone out, shows
// them on a terminal when the run is long, and keeps the last fault for the message.
class WatchedPrinter : public PrinterDevice {
 public:
  WatchedPrinter(PrinterDevice& printer, PrintMedia media, std::FILE* err)
      : printer_(printer), media_(media), err_(err), showProgress_(::isatty(::fileno(err)) == 1) {
    printer_.whileWaiting([this] { return waitBrokenOff(); });
  }
  // A count that was shown ends with the whole run's.
  ~WatchedPrinter() override {
    if (!shown_) return;
    show();
    std::fputc('\n', err_);
  }

  std::optional<PrinterFault> open() override { return watched(printer_.open()); }
  std::optional<PrinterFault> write(std::string_view bytes) override {
    count(bytes);
    return watched(printer_.write(bytes));
  }
  std::optional<PrinterFault> retryWrite(std::string_view bytes) override {
    return watched(printer_.retryWrite(bytes));
  }
  std::optional<PrinterFault> close() override { return watched(printer_.close()); }
  void nextJob(const PrintJob& job) override { printer_.nextJob(job); }

  const std::optional<PrinterFault>& lastFault() const { return lastFault_; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kQuietFor = std::chrono::seconds(2);
  static constexpr auto kShowEvery = std::chrono::milliseconds(500);

  std::optional<PrinterFault> watched(std::optional<PrinterFault> fault) {
    if (fault) lastFault_ = fault;
    return fault;
  }

  // A list's page ends with a form feed; a label is six lines.
  void count(std::string_view bytes) {
    const char mark = media_ == PrintMedia::Labels ? '\n' : '\f';
    marks_ += std::count(bytes.begin(), bytes.end(), mark);
    if (!showProgress_) return;
    const auto now = Clock::now();
    if (now - started_ < kQuietFor || now - lastShown_ < kShowEvery) return;
    lastShown_ = now;
    shown_ = true;
    show();
  }

  void show() {
    const long pages = media_ == PrintMedia::Labels ? marks_ / 6 : marks_;
    std::fprintf(err_, "\rdomira: %ld pages done", pages);
    std::fflush(err_);
  }

  PrinterDevice& printer_;
  const PrintMedia media_;
  std::FILE* err_;
  const bool showProgress_;
  bool shown_ = false;
  long marks_ = 0;
  const Clock::time_point started_ = Clock::now();
  Clock::time_point lastShown_{};
  std::optional<PrinterFault> lastFault_;
};

// No one is there to answer a prompt: the run ends with what the prompt would have said.
class NoKeyboard : public Console {
 public:
  explicit NoKeyboard(const WatchedPrinter* printer) : printer_(printer) {}
  void show(const CellScreen& screen) override { screen_ = &screen; }
  bool keyWaiting() override { return false; }
  void beep() override {}
  Key readKey() override {
    if (const auto& fault = printer_->lastFault()) throw CommandFailed("Error on " + fault->device + ": " + fault->cause);
    throw CommandFailed("the report stopped: " + promptText());
  }

 private:
  // The stop prompt's message, which it shows in single quotes.
  std::string promptText() const {
    if (!screen_) return "a prompt asked for a key";
    for (int row = 1; row <= kScreenRows; ++row) {
      const std::string text = screen_->rowText(row);
      const size_t open = text.find('\'');
      const size_t close = text.rfind('\'');
      if (open != std::string::npos && close > open) return text.substr(open + 1, close - open - 1);
    }
    return "a prompt asked for a key";
  }

  const WatchedPrinter* printer_;
  const CellScreen* screen_ = nullptr;
};

class PrintCommand : public Command {
 public:
  std::string_view name() const override { return "print"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  std::string_view notes() const override { return notes_; }

  void declare(CLI::App& command) override {
    command.add_option("REPORT", report_)->required();
    auto* pdf = command.add_option("--pdf", pdf_, "FILE");
    auto* printer = command.add_option("--printer", printer_, "SETTING")->excludes(pdf);
    pdf->each([this](const std::string&) { pdfGiven_ = true; });
    printer->each([this](const std::string&) { printerGiven_ = true; });
    declareClaimArguments(command, claim_);
  }

  int run(const CommandRun& run) override {
    if (report_ == kClaimReport) return printClaim(run, claim_, pdf_, printer_, openFileToPrint);
    if (claim_.given()) throw WrongUsage("--register, --room and --insured are for the claim report");
    const auto reports = commandReports();
    const auto found =
        std::find_if(reports.begin(), reports.end(), [&](const ReportJob* job) { return job->command == report_; });
    if (found == reports.end())
      throw WrongUsage("no report named '" + report_ + "' (" + reportNames() + ", " + std::string(kClaimReport) + ")");
    const ReportJob& job = **found;

    if (pdfGiven_ && pdf_.empty()) throw WrongUsage("--pdf names no file");
    if (printerGiven_ && printer_.empty()) throw WrongUsage("--printer names no printer");
    std::unique_ptr<PrinterDevice> device;
    try {
      const char* paper = std::getenv("DOMIRA_PAPER");
      if (pdfGiven_) device = pdfPrinter({PdfDestination::Kind::File, pdf_}, paperNamed(paper ? paper : ""), run.own);
      else if (printerGiven_) device = printerFor(printer_, run.own, paper ? paper : "");
      else device = printerFromEnvironment(run.own);
    } catch (const BadPrinterSetting& e) {
      throw WrongUsage(e.what());
    }
    WatchedPrinter printer(*device, job.media, run.err);
    NoKeyboard keyboard(&printer);
    SystemClock clock;
    // A report only reads: in a directory that cannot be written, the files are opened
    // for reading only.
    ReadingFileIo reading;
    const bool readOnly = !canWriteIn(run.dataDirectory);
    ProgramContext ctx(Platform{keyboard, clock, printer, readOnly ? &reading : nullptr}, run.dataDirectory);
    RecordFile& file = ctx.file(job.file);
    struct ClosedAtEnd {
      RecordFile& file;
      ~ClosedAtEnd() { file.close(); }
    } closer{file};
    openToPrint(file, run.err, readOnly ? run.dataDirectory : std::filesystem::path());
    printJob(ctx, job);
    // A fault the user would have ignored still fails the command.
    if (printer.lastFault()) {
      const PrinterFault& fault = *printer.lastFault();
      throw CommandFailed("Error on " + fault.device + ": " + fault.cause);
    }
    return kExitDone;
  }

 private:
  // Opens the file the report reads, rebuilding a key file that must be rebuilt, as the
  // program does at its start; a missing file is not made. In a directory that cannot be
  // written (`readOnlyDirectory`), a file that needs a write first is refused saying so.
  static void openFileToPrint(RecordFile& file, std::FILE* err) { openToPrint(file, err, {}); }
  static void openToPrint(RecordFile& file, std::FILE* err, const std::filesystem::path& readOnlyDirectory) {
    file.open();
    if (!readOnlyDirectory.empty() && file.errorCode() != file_error::None &&
        file.errorCode() != file_error::FileNotFound)
      if (const std::string why = exchange::needsWritingText(file.def(), readOnlyDirectory, file.errorCode()); !why.empty())
        throw CommandFailed(why);
    if (file.errorCode() == file_error::RebuildKeys) {
      message(err, "rebuilding the key file of " + std::string(file.def().diskName));
      file.build();
    }
    if (file.errorCode() == file_error::FileNotFound)
      throw CommandFailed(std::string(file.def().diskName) + " not found (the program makes it when it starts)");
    if (file.errorCode() != file_error::None)
      throw CommandFailed(std::string(file.def().diskName) + ": " + file.errorText());
  }

  const std::string notes_ = "REPORT is one of " + reportNames() +
                             ".\n"
                             "Print: the report goes to the printer DOMIRA_PRINTER names, to --printer\n"
                             "SETTING (the same forms), or as a PDF to --pdf FILE, with the bytes the\n"
                             "program prints on the same day. A printer fault ends it with exit code 1.\n"
                             "The claim report (items and valuables, or --register one of them) is a PDF\n"
                             "for an insurer: a cover, a summary by room, a page per record with its photos.\n";
  std::string report_;
  std::string pdf_;
  std::string printer_;
  ClaimArguments claim_;
  bool pdfGiven_ = false;
  bool printerGiven_ = false;
};

}  // namespace

std::unique_ptr<Command> makePrintCommand() { return std::make_unique<PrintCommand>(); }

}  // namespace domira::cli
