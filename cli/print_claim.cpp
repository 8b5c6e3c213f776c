/*
 * Makes the claim report as a PDF from the items and valuables registers. The arguments, the
 * output path and the paper are checked first, so a wrong command ends before any question is
 * asked or any register is opened. The household's name and address are then read from the data
 * directory, or asked for on a terminal and saved. Last, a context with no real console or printer
 * is set up, the chosen registers are opened through the caller's function, and the PDF is written
 * from them.
 */
#include "cli/print_claim.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "context/program_context.h"
#include "exchange/text_codec.h"
#include "pc/clock.h"
#include "pc/headless_console.h"
#include "pdf/pdf_library.h"
#include "printers/pdf_printer.h"
#include "reports/claim_attachments.h"
#include "reports/claim_report.h"

namespace domira::cli {
namespace {

ClaimRegisters registersNamed(const std::string& name) {
  // An empty name is what ClaimArguments holds when --register was not given, so it means the same
  // as "all".
  if (name.empty() || name == "all") return ClaimRegisters::All;
  if (name == "items") return ClaimRegisters::Items;
  if (name == "valuables") return ClaimRegisters::Valuables;
  throw WrongUsage("--register takes items, valuables or all, not '" + name + "'");
}

// Asked once, on a terminal, and kept for every claim after.
Household askedHousehold(const CommandRun& run) {
  Household household;
  // Prompts go to the error stream and are flushed because they end without a newline. At the end
  // of input the line stays empty, which also ends the address questions below.
  auto ask = [&](const char* prompt) {
    std::fprintf(run.err, "%s", prompt);
    std::fflush(run.err);
    std::string line;
    std::getline(std::cin, line);
    return line;
  };
  household.name = ask("The household's name, for the claim report: ");
  for (size_t i = 0; i < kHouseholdAddressLines; ++i) {
    const std::string line = ask(i == 0 ? "Its address (an empty line ends it): " : "  ");
    if (line.empty()) break;
    household.address.push_back(line);
  }
  std::string why;
  // A failed save is only reported. The answers are still returned, so this report carries them
  // even though the next one will have to ask again.
  if (!saveHousehold(run.dataDirectory, household, why)) message(run.err, why);
  return household;
}

}  // namespace

void declareClaimArguments(CLI::App& command, ClaimArguments& arguments) {
  command.add_option("--register", arguments.registers, "items, valuables or all (claim)");
  command.add_option("--room", arguments.room, "only this room (claim)");
  command.add_flag("--insured", arguments.insured, "only the valuables marked insured (claim)");
}

int printClaim(const CommandRun& run, const ClaimArguments& arguments, const std::string& pdf,
               const std::string& printer, OpenToPrint openToPrint) {
  if (!printer.empty()) throw WrongUsage("the claim report is a PDF: give --pdf FILE, not --printer");
  if (pdf.empty()) throw WrongUsage("the claim report is a PDF: give --pdf FILE");
  if (const auto refused = run.own.refusal(pdf)) throw CommandFailed(*refused);
  ClaimOptions options{registersNamed(arguments.registers), {}, arguments.insured};
  // The room is converted to CP437 straight into options.room. An empty return means that it
  // worked; otherwise the text says why, and the command stops.
  if (const std::string why = exchange::utf8ToCp437Checked(arguments.room, options.room); !why.empty())
    throw WrongUsage("--room: " + why);
  Paper paper{};
  try {
    const char* name = std::getenv("DOMIRA_PAPER");
    // An unset variable is passed on as an empty string, since a null pointer cannot be made into
    // one.
    paper = paperNamed(name ? name : "");
  } catch (const std::invalid_argument& e) {
    throw CommandFailed(e.what());
  }

  std::optional<Household> household = readHousehold(run.dataDirectory);
  // The question is asked only when standard input is a terminal, so a script or a pipe is not
  // left waiting. Without an answer the report is still made, with an empty Household.
  if (!household && ::isatty(STDIN_FILENO) == 1) household = askedHousehold(run);
  if (!household)
    message(run.err, std::string("the household's name and address are not kept yet (") + kHouseholdFile +
                         "): run print claim on a terminal, or the claim report from the report menu, to give them");

  HeadlessConsole console;
  SystemClock clock;
  // The context needs a printer reference, but the report itself goes to the path in `pdf`.
  CapturedPrinter noPrinter;
  ProgramContext ctx(Platform{console, clock, noPrinter}, run.dataDirectory);
  std::vector<RecordFile*> opened;
  // Declared after `ctx` and `opened`, so it is destroyed before them and closes the files while
  // both still exist, also when an exception leaves the function.
  struct ClosedAtEnd {
    std::vector<RecordFile*>& files;
    ~ClosedAtEnd() {
      for (RecordFile* f : files) f->close();
    }
  } closer{opened};
  for (const FileId id : {FileId::Items, FileId::Valuable}) {
    if (id == FileId::Items && options.registers == ClaimRegisters::Valuables) continue;
    if (id == FileId::Valuable && options.registers == ClaimRegisters::Items) continue;
    // Listed before it is opened, so that a file whose opening throws part-way is closed too.
    opened.push_back(&ctx.file(id));
    openToPrint(ctx.file(id), run.err);
  }
  try {
    const ClaimSummary summary =
        writeClaimPdf(ctx, pdf, paper, options, household.value_or(Household{}), claimAttachmentsOf(ctx.attachments));
    // An attachment that cannot be drawn is named but does not fail the command; the exit code is
    // still kExitDone.
    for (const std::string& name : summary.unreadable) message(run.err, "an attachment could not be drawn: " + name);
  } catch (const ClaimFailed& e) {
    throw CommandFailed(e.what());
  } catch (const PdfLibraryMissing& e) {
    throw CommandFailed(e.what());
  } catch (const PrinterFontMissing& e) {
    throw CommandFailed(e.what());
  }
  return kExitDone;
}

}  // namespace domira::cli
