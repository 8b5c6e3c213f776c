// import csv REGISTER FILE [--dry-run], import vcard FILE [--dry-run]
#include <CLI/CLI.hpp>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/command.h"
#include "exchange/register_files.h"
#include "exchange/output_file.h"
#include "exchange/exports.h"
#include "exchange/imports.h"
#include "exchange/vcard_import.h"
#include "exchange/registers.h"
#include "data/layouts.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {

constexpr UsageLine kUsage[] = {
    {"import csv REGISTER FILE [--dry-run]", "adds a register's records from CSV"},
    {"import vcard FILE [--dry-run]", "adds addresses from vCard 3.0 or 4.0"},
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
           "--dry-run checks and prints the records that would be added.\n";
  }

  void declare(CLI::App& command) override {
    command.require_subcommand(1);
    csv_ = command.add_subcommand("csv");
    csv_->add_option("REGISTER", register_)->required();
    csv_->add_option("FILE", input_)->required();
    csv_->add_flag("--dry-run", dryRun_);
    vcard_ = command.add_subcommand("vcard");
    vcard_->add_option("FILE", input_)->required();
    vcard_->add_flag("--dry-run", dryRun_);
  }

  int run(const CommandRun& run) override {
    FileId id = FileId::Address;
    if (csv_->parsed()) {
      const auto named = registerNamed(register_);
      if (!named) throw WrongUsage("no register named '" + register_ + "' (" + registerNames() + ")");
      id = *named;
    }
    const std::string text = contentsOf(input_);
    ImportPlan plan = csv_->parsed() ? csvImportPlan(fileDef(id), text) : vcardImportPlan(text);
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
    if (dryRun_) {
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

 private:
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
  bool dryRun_ = false;
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace domira::cli
