// Prints the home inventory to a file for a small and a large ITEMS.DAT and reports the
// cost per record of each; printing should cost about as much per record at a million
// items as at a thousand. Usage: report_bench [large count, default 1000000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "context/program_context.h"
#include "data/layouts.h"
#include "household_items.h"
#include "pc/clock.h"
#include "pc/headless_console.h"
#include "reports/printed_reports.h"
#include "reports/printer_port.h"
#include "shell/startup.h"

namespace {

using namespace domira;
using Clock = std::chrono::steady_clock;

struct Figures {
  uint32_t records;
  double fillSeconds;
  double printSeconds;
  uintmax_t printedBytes;
  double microsPerRecord() const { return printSeconds * 1e6 / records; }
};

// The print is timed `repeats` times and the fastest run kept, so that a short run is not
// judged by one unlucky moment of a shared machine.
Figures measure(uint32_t count, int repeats, const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  const std::filesystem::path output = directory / "inventory.prn";
  HeadlessConsole console;
  FixedClock clock{ClockReading{{1990, 1, 5}, 0}};
  auto printer = printerFor(output.string());
  ProgramContext ctx(Platform{console, clock, *printer}, directory);
  // The fill is not what is measured: no flush to disk after each record (set before the
  // files open, so that the key index opens that way too).
  ctx.file(FileId::Items).setSyncWrites(false);
  G_OPENFILES(ctx);

  const auto fillStart = Clock::now();
  addHouseholdItems(ctx.file(FileId::Items), count);
  const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();

  double printSeconds = 0;
  for (int run = 0; run < repeats; ++run) {
    std::filesystem::remove(output);
    const auto printStart = Clock::now();
    PRNT_INV(ctx);
    const double seconds = std::chrono::duration<double>(Clock::now() - printStart).count();
    if (run == 0 || seconds < printSeconds) printSeconds = seconds;
  }
  for (const FileDef& def : kFiles) ctx.file(def.id).close();
  const uintmax_t printed = std::filesystem::file_size(output);
  return {count, fillSeconds, printSeconds, printed};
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
      std::printf("%9u items: filled in %8.2f s, printed %11ju bytes in %8.3f s, %7.3f us per record\n", f.records,
                  f.fillSeconds, f.printedBytes, f.printSeconds, f.microsPerRecord());
    }
    const double ratio = big.microsPerRecord() / small.microsPerRecord();
    std::printf("cost per record at %u items / at 1000 items: %.2f (target at most 1.50)\n", large, ratio);
    status = ratio <= 1.5 ? 0 : 1;
  }
  std::filesystem::remove_all(root);
  return status;
}
