// backup FILE
#include <CLI/CLI.hpp>

#include "cli/backup_archive.h"
#include "cli/command.h"
#include "cli/command_output.h"

namespace domira::cli {

namespace {

constexpr UsageLine kUsage[] = {{"backup FILE", "the data and memo files into one tar file"}};

class BackupCommand : public Command {
 public:
  std::string_view name() const override { return "backup"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  void declare(CLI::App& command) override { command.add_option("FILE", archive_)->required(); }

  int run(const CommandRun& run) override {
    const auto names = writeBackup(run.dataDirectory, archive_);
    writeResult(std::nullopt, run.out,
                "backed up " + counted(names.size(), "file") + " of " + run.dataDirectory.string() + " to " +
                    archive_ + "\n");
    return kExitDone;
  }

 private:
  std::string archive_;
};

}  // namespace

std::unique_ptr<Command> makeBackupCommand() { return std::make_unique<BackupCommand>(); }

}  // namespace domira::cli
