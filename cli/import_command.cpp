// import csv REGISTER FILE [options], import vcard FILE [options]
#include <CLI/CLI.hpp>

#include <memory>
#include <new>

#include "cli/command.h"
#include "exchange/csv_import.h"
#include "exchange/exports.h"
#include "exchange/imports.h"
#include "exchange/output_file.h"
#include "exchange/register_files.h"
#include "exchange/vcard_import.h"
#include "exchange/registers.h"
#include "data/layouts.h"
#include "pc/stop_signals.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {

constexpr UsageLine kUsage[] = {
    {"import csv REGISTER FILE [options]", "adds a register's records from CSV"},
    {"import vcard FILE [options]", "adds addresses from vCard 2.1, 3.0 or 4.0"},
};

// The csv and vcard subcommands bind the same input_ and options_, so after parsing only
// vcard_->parsed() tells run() which form was given.
class ImportCommand : public Command {
 public:
  std::string_view name() const override { return "import"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  std::string_view notes() const override {
    return "Import: columns by name in any order (a missing one blank), every value checked\n"
           "as the forms check it; on any fault nothing is added and every fault is listed.\n"
           "--fit takes every record it can instead: cuts what is too long, puts what has no\n"
           "field into the notes, skips what still cannot be stored, and says so per record.\n"
           "A record equal to one stored already is not added again. --dry-run checks and\n"
           "prints the records that would be added. Ctrl-C stops an import, adding nothing.\n"
           "CSV: --ignore-unknown skips a column no field has; --encoding windows-1252 or\n"
           "latin1 reads a file that is not UTF-8 (UTF-16 with a byte order mark is read).\n";
  }

  // CLI11 writes the parsed values straight into the bound members, so this must be called before
  // the arguments are parsed, and the object must live until run() has used them.
  void declare(CLI::App& command) override {
    // Exactly one subcommand has to be given. run() relies on this: whatever is not vcard it takes
    // as csv.
    command.require_subcommand(1);
    csv_ = command.add_subcommand("csv");
    csv_->add_option("REGISTER", register_)->required();
    csv_->add_option("FILE", input_)->required();
    csv_->add_flag("--dry-run", options_.dryRun);
    csv_->add_flag("--fit", options_.fit);
    csv_->add_flag("--ignore-unknown", options_.ignoreUnknown);
    csv_->add_option("--encoding", options_.encoding);
    vcard_ = command.add_subcommand("vcard");
    vcard_->add_option("FILE", input_)->required();
    vcard_->add_flag("--dry-run", options_.dryRun);
    vcard_->add_flag("--fit", options_.fit);
  }

  int run(const CommandRun& run) override {
    // From here on Ctrl-C, SIGTERM and SIGHUP end the import cleanly instead of part-way.
    HeldStopSignals signals;
    // The vCard branch keeps this register; the CSV branch replaces it with the one named on the
    // command line.
    FileId id = FileId::Address;
    std::unique_ptr<RecordSource> source;
    if (vcard_->parsed()) {
      source = std::make_unique<VcardSource>(input_);
    } else {
      const auto named = registerNamed(register_);
      if (!named) throw WrongUsage("no register named '" + register_ + "' (" + registerNames() + ")");
      // An empty encoding means that --encoding was left out, so only a given name is checked.
      // Like the register name, it is checked before the CSV source is made.
      if (!options_.encoding.empty() && !isNamedEncoding(options_.encoding))
        throw WrongUsage("no encoding named '" + options_.encoding + "' (" + std::string(kNamedEncodings) + ")");
      id = *named;
      source = std::make_unique<CsvSource>(fileDef(id), input_, options_);
    }
    // A dry run writes its records to the standard output, which must not be a file of
    // the data directory.
    if (options_.dryRun) refuseOwnStandardOutput(run.own, run.out);
    // The callback holds `signals` by reference. That object is declared first in this method, so
    // it outlives the import that polls it.
    const ImportRun importRun{fileDef(id), run.dataDirectory, input_, run.out, run.err,
                              [&signals] { return signals.requested(); }};
    // Only the import itself is covered here; WrongUsage from the checks above passes through
    // unchanged. Running out of memory becomes a CommandFailed that names the input file.
    try {
      return runImport(importRun, *source, options_);
    } catch (const std::bad_alloc&) {
      // The batch is taken back on the way out.
      throw CommandFailed("not enough memory to import " + input_ + "; nothing was added");
    }
  }

 private:
  // Both pointers are null until declare() sets them. The parent CLI::App owns the subcommands, so
  // they are not deleted here and are valid only while it lives.
  CLI::App* csv_ = nullptr;
  CLI::App* vcard_ = nullptr;
  std::string register_;
  std::string input_;
  ImportOptions options_;
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace domira::cli
