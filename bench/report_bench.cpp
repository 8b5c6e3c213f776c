// Prints the home inventory for a small and a large ITEMS.DAT, as the printer's bytes to a
// file and as a PDF, and reports the cost per record of each; printing should cost about
// as much per record at a million items as at a thousand. For the PDF it also gives the
// time per page and the process's own memory (not the mapped files) early in the run and
// at its end, which should not grow with the report. Beside the PDF, the same pages of text
// made into a PDF by `enscript | ps2pdf` (Debian packages enscript and ghostscript), when
// they are installed: bytes and time per page.
// Usage: report_bench [large count, default 1000000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "context/program_context.h"
#include "data/layouts.h"
#include "household_items.h"
#include "pc/clock.h"
#include "pc/headless_console.h"
#include "printers/printer_port.h"
#include "reports/report_jobs.h"
#include "shell/startup.h"

namespace {

using namespace domira;
using Clock = std::chrono::steady_clock;

// The process's anonymous resident memory in kB (its heap, not the files it maps).
long anonymousKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("RssAnon:")) return std::strtol(line.c_str() + 8, nullptr, 10);
  return -1;
}

// The printer of the run being measured; counts the pages that go through it and notes
// the memory at the hundredth page.
class MeasuredPrinter : public PrinterDevice {
 public:
  void use(PrinterDevice& printer) {
    printer_ = &printer;
    pages = 0;
    memoryAtPage100 = -1;
  }
  std::optional<PrinterFault> open() override { return printer_->open(); }
  std::optional<PrinterFault> write(std::string_view bytes) override {
    for (const char c : bytes)
      if (c == '\f' && ++pages == 100) memoryAtPage100 = anonymousKilobytes();
    return printer_->write(bytes);
  }
  std::optional<PrinterFault> retryWrite(std::string_view bytes) override { return printer_->retryWrite(bytes); }
  std::optional<PrinterFault> close() override { return printer_->close(); }
  void nextJob(const PrintJob& job) override { printer_->nextJob(job); }

  long pages = 0;
  long memoryAtPage100 = -1;

 private:
  PrinterDevice* printer_ = nullptr;
};

struct Run {
  double seconds = 0;
  uintmax_t bytes = 0;
  long pages = 0;
  long memoryAtPage100 = -1;
  long memoryAtEnd = -1;
};

// The printer's bytes as the text on its pages: each line as the head leaves it (a CR
// prints over the line from its start), the printer codes dropped, a form feed between
// pages. What the peer is given to make its PDF.
std::string printedText(const std::filesystem::path& printerBytes) {
  std::ifstream in(printerBytes, std::ios::binary);
  std::string text, line;
  size_t head = 0;
  auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line;
    line.clear();
    head = 0;
  };
  for (char c; in.get(c);) {
    if (c == '\x1b') {
      in.get(c);  // SI or DC2: the pitch, which the text does not show
    } else if (c == '\r') {
      head = 0;
    } else if (c == '\n' || c == '\f') {
      endLine();
      text += c;
    } else {
      if (head < line.size()) line[head] = c;
      else line.append(head - line.size(), ' ') += c;
      ++head;
    }
  }
  endLine();
  return text;
}

struct PeerRun {
  double seconds = -1;  // -1: the peer is not installed
  uintmax_t bytes = 0;
};

// enscript at the condensed pitch (Courier 7 point is 17.1 characters to the inch) and six
// lines to the inch, without its own headers, through ghostscript.
PeerRun enscriptPeer(const std::filesystem::path& printerBytes, const std::filesystem::path& directory) {
  if (std::system("command -v enscript >/dev/null && command -v ps2pdf >/dev/null") != 0) return {};
  const auto text = directory / "inventory.txt";
  const auto pdf = directory / "inventory-enscript.pdf";
  std::ofstream(text, std::ios::binary) << printedText(printerBytes);
  const std::string command = "enscript -q -B -f Courier7/12 --margins=18:18:0:0 -L 66 -p - '" + text.string() +
                              "' | ps2pdf - '" + pdf.string() + "'";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return {};
  return {std::chrono::duration<double>(Clock::now() - start).count(), std::filesystem::file_size(pdf)};
}

struct Figures {
  uint32_t records;
  double fillSeconds;
  Run raw;
  Run pdf;
  PeerRun enscript;
  static double micros(const Run& run, uint32_t records) { return run.seconds * 1e6 / records; }
};

// Each print is timed `repeats` times and the fastest run kept, so that a short run is not
// judged by one unlucky moment of a shared machine.
Figures measure(uint32_t count, int repeats, const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  HeadlessConsole console;
  FixedClock clock{ClockReading{{1990, 1, 5}, 0}};
  MeasuredPrinter printer;
  ProgramContext ctx(Platform{console, clock, printer}, directory);
  // The fill is not what is measured: no flush to disk after each record (set before the
  // files open, so that the key index opens that way too).
  ctx.file(FileId::Items).setSyncWrites(false);
  G_OPENFILES(ctx);

  const auto fillStart = Clock::now();
  addHouseholdItems(ctx.file(FileId::Items), count);
  const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();

  auto timed = [&](const std::string& setting, const std::filesystem::path& output) {
    auto device = printerFor(setting);
    printer.use(*device);
    Run best;
    for (int run = 0; run < repeats; ++run) {
      std::filesystem::remove(output);
      const auto start = Clock::now();
      printJob(ctx, kHomeInventoryJob);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (run == 0 || seconds < best.seconds) best.seconds = seconds;
      best.pages = printer.pages;
      best.memoryAtPage100 = printer.memoryAtPage100;
      best.memoryAtEnd = anonymousKilobytes();
      printer.use(*device);
    }
    best.bytes = std::filesystem::file_size(output);
    return best;
  };
  const Run raw = timed((directory / "inventory.prn").string(), directory / "inventory.prn");
  const Run pdf = timed("pdf:" + (directory / "inventory.pdf").string(), directory / "inventory.pdf");
  const PeerRun enscript = enscriptPeer(directory / "inventory.prn", directory);
  for (const FileDef& def : kFiles) ctx.file(def.id).close();
  return {count, fillSeconds, raw, pdf, enscript};
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t large = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("domira-report-bench-" + std::to_string(::getpid()));
  int status = 0;
  {
    const Figures small = measure(1000, 20, root / "small");
    const Figures big = measure(large, 3, root / "large");
    for (const Figures& f : {small, big}) {
      std::printf("%9u items: filled in %8.2f s\n", f.records, f.fillSeconds);
      std::printf("  bytes: %11ju in %8.3f s, %7.3f us per record\n", f.raw.bytes, f.raw.seconds,
                  Figures::micros(f.raw, f.records));
      std::printf("  PDF:   %11ju in %8.3f s, %7.3f us per record, %ld pages, %.3f ms per page,"
                  " own memory %ld kB at page 100, %ld kB at the end\n",
                  f.pdf.bytes, f.pdf.seconds, Figures::micros(f.pdf, f.records), f.pdf.pages,
                  f.pdf.seconds * 1e3 / static_cast<double>(f.pdf.pages), f.pdf.memoryAtPage100, f.pdf.memoryAtEnd);
      const double pages = static_cast<double>(f.pdf.pages);
      if (f.enscript.seconds >= 0)
        std::printf("  per page: PDF %.0f B in %.3f ms; enscript | ps2pdf %.0f B in %.3f ms (size %.2f, time %.2f)\n",
                    static_cast<double>(f.pdf.bytes) / pages, f.pdf.seconds * 1e3 / pages,
                    static_cast<double>(f.enscript.bytes) / pages, f.enscript.seconds * 1e3 / pages,
                    static_cast<double>(f.pdf.bytes) / static_cast<double>(f.enscript.bytes),
                    f.pdf.seconds / f.enscript.seconds);
      else
        std::printf("  per page: PDF %.0f B (enscript or ps2pdf not installed: no peer)\n",
                    static_cast<double>(f.pdf.bytes) / pages);
    }
    const double rawRatio = Figures::micros(big.raw, big.records) / Figures::micros(small.raw, small.records);
    const double pdfRatio = Figures::micros(big.pdf, big.records) / Figures::micros(small.pdf, small.records);
    std::printf("cost per record at %u items / at 1000 items: bytes %.2f, PDF %.2f (target at most 1.50)\n", large,
                rawRatio, pdfRatio);
    status = rawRatio <= 1.5 && pdfRatio <= 1.5 ? 0 : 1;
  }
  std::filesystem::remove_all(root);
  return status;
}
