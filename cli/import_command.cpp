// import csv REGISTER FILE [options], import vcard FILE [options]
#include <CLI/CLI.hpp>
#include <cstring>
#include <fstream>
#include <iterator>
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
    {"import vcard FILE [options]", "adds addresses from vCard 3.0 or 4.0"},
};

// The faults listed one by one; beyond this many only their number is said.
constexpr size_t kListedFaults = 50;

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandFailed("cannot read " + path + ": " + std::strerror(errno));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw CommandFailed("cannot read " + path);
  return text;
}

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

  void declare(CLI::App& command) override {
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
    if (vcard_->parsed()) return runVcard(run);
    const auto named = registerNamed(register_);
    if (!named) throw WrongUsage("no register named '" + register_ + "' (" + registerNames() + ")");
    if (!options_.encoding.empty() && !isNamedEncoding(options_.encoding))
      throw WrongUsage("no encoding named '" + options_.encoding + "' (" + std::string(kNamedEncodings) + ")");
    // A dry run writes its records to the standard output, which must not be a file of
    // the data directory.
    if (options_.dryRun) refuseOwnStandardOutput(run.own, run.out);
    CsvSource source(fileDef(*named), input_, options_);
    const ImportRun importRun{fileDef(*named), run.dataDirectory, input_, run.out, run.err,
                              [&signals] { return signals.requested(); }};
    try {
      return runImport(importRun, source, options_);
    } catch (const std::bad_alloc&) {
      // The batch is taken back on the way out.
      throw CommandFailed("not enough memory to import " + input_ + "; nothing was added");
    }
  }

 private:
  // The vCard reader's single pass, until it reads through the framework.
  int runVcard(const CommandRun& run) {
    const FileId id = FileId::Address;
    const std::string text = contentsOf(input_);
    ImportPlan plan = vcardImportPlan(text);
    std::optional<CommandFile> file;
    file.emplace(fileDef(id), run.dataDirectory, CommandFile::Missing::Absent, run.err);
    if (plan.faults.empty()) checkDuplicates(plan, *file);
    if (!plan.faults.empty()) {
      std::stable_sort(plan.faults.begin(), plan.faults.end(),
                       [](const ImportFault& a, const ImportFault& b) { return a.line < b.line; });
      return refuse(run, plan);
    }
    const std::string what = counted(plan.records.size(), "record") + " to " + std::string(registerName(id)) + " (" +
                             std::string(fileDef(id).diskName) + ")";
    const std::string ignored = plan.ignored.empty() ? "" : "; ignored " + plan.ignored;
    if (options_.dryRun) {
      std::string shown = csvHeader(fileDef(id));
      for (const Candidate& c : plan.records) shown += csvRecord(c.record);
      writeResult(std::nullopt, run.out, shown + "would add " + what + ignored + "; nothing written\n");
      return kExitDone;
    }
    if (!file->present()) {
      file.reset();
      file.emplace(fileDef(id), run.dataDirectory, CommandFile::Missing::Create, run.err);
    }
    addAll(*file, plan.records);
    writeResult(std::nullopt, run.out, "added " + what + ignored + "\n");
    return kExitDone;
  }

  int refuse(const CommandRun& run, const ImportPlan& plan) const {
    size_t listed = 0;
    for (const ImportFault& fault : plan.faults) {
      if (++listed > kListedFaults) break;
      message(run.err, input_ + ":" + (fault.line > 0 ? std::to_string(fault.line) + ":" : "") + " " + fault.what);
    }
    if (plan.faults.size() > kListedFaults)
      message(run.err, input_ + ": " + std::to_string(plan.faults.size() - kListedFaults) + " more faults not listed");
    message(run.err, input_ + ": nothing imported (" + std::to_string(plan.faults.size()) +
                         (plan.faults.size() == 1 ? " fault)" : " faults)"));
    return kExitFailed;
  }

  CLI::App* csv_ = nullptr;
  CLI::App* vcard_ = nullptr;
  std::string register_;
  std::string input_;
  ImportOptions options_;
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace domira::cli
