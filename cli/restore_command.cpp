// restore FILE
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "exchange/backup_archive.h"
#include "exchange/output_file.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {

constexpr UsageLine kUsage[] = {{"restore FILE", "a backup into a directory without data"}};

// Takes one archive path and passes it with the data directory to restoreBackup(), which does the
// whole restore.
class RestoreCommand : public Command {
 public:
  std::string_view name() const override { return "restore"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  void declare(CLI::App& command) override { command.add_option("FILE", archive_)->required(); }

  int run(const CommandRun& run) override {
    // The result is used only for its size. The message is written after the call returns, so a
    // restore that throws never reports success.
    const auto restored = restoreBackup(archive_, run.dataDirectory);
    // With no output path given, the line goes to run.out.
    writeResult(std::nullopt, run.out,
                "restored " + counted(restored.size(), "file") + " from " + archive_ + " into " +
                    run.dataDirectory.string() + "; the key files are built at the next start\n");
    return kExitDone;
  }

 private:
  std::string archive_;
};

}  // namespace

std::unique_ptr<Command> makeRestoreCommand() { return std::make_unique<RestoreCommand>(); }

}  // namespace domira::cli
