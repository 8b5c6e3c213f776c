// export csv REGISTER [-o FILE], export vcard [-o FILE]
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "exchange/register_files.h"
#include "exchange/output_file.h"
#include "exchange/exports.h"
#include "exchange/registers.h"
#include "data/layouts.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {

constexpr UsageLine kUsage[] = {
    {"export csv REGISTER [-o FILE]", "a register as CSV (UTF-8, RFC 4180)"},
    {"export vcard [-o FILE]", "the address book as vCard 4.0"},
};

class ExportCommand : public Command {
 public:
  std::string_view name() const override { return "export"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  std::string_view notes() const override { return notes_; }

  void declare(CLI::App& command) override {
    command.require_subcommand(1);
    csv_ = command.add_subcommand("csv");
    csv_->add_option("REGISTER", register_)->required();
    csv_->add_option("-o", output_, "FILE");
    vcard_ = command.add_subcommand("vcard");
    vcard_->add_option("-o", output_, "FILE");
  }

  int run(const CommandRun& run) override {
    if (csv_->parsed()) {
      const auto file = registerNamed(register_);
      if (!file) throw WrongUsage("no register named '" + register_ + "' (" + registerNames() + ")");
      CommandFile records(fileDef(*file), run.dataDirectory, CommandFile::Missing::Absent, run.err);
      writeResult(outputFile(), run.own, run.out, csvOf(records));
    } else {
      CommandFile addresses(fileDef(FileId::Address), run.dataDirectory, CommandFile::Missing::Absent, run.err);
      writeResult(outputFile(), run.own, run.out, vcardsOf(addresses));
    }
    return kExitDone;
  }

 private:
  const std::string notes_ = "REGISTER is one of " + registerNames().substr(0, 43) + "\n" +
                             registerNames().substr(44) +
                             ".\n"
                             "-o FILE: the export into FILE, written whole or not at all; -o - (or no -o)\n"
                             "writes it to standard output.\n"
                             "CSV export: every live record in key order, then those the key leaves out;\n"
                             "money and numbers as plain whole numbers, dates as YYYY-MM-DD. A text cell\n"
                             "that would start with =, +, -, @, tab or CR gets a leading ' so that a\n"
                             "spreadsheet does not run it as a formula; import takes it off again.\n";
  CLI::App* csv_ = nullptr;
  CLI::App* vcard_ = nullptr;
  std::string register_;
  std::string output_;

  std::optional<std::filesystem::path> outputFile() const {
    return output_.empty() ? std::nullopt : std::optional<std::filesystem::path>(output_);
  }
};

}  // namespace

std::unique_ptr<Command> makeExportCommand() { return std::make_unique<ExportCommand>(); }

}  // namespace domira::cli
