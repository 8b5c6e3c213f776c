// backup FILE
#include <CLI/CLI.hpp>

#include "attachments/attachment_store.h"
#include "exchange/backup_archive.h"
#include "cli/command.h"
#include "exchange/output_file.h"
#include "data/layouts.h"
#include "files/record_file.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {

constexpr UsageLine kUsage[] = {{"backup FILE", "the data and memo files into one tar file"}};

class BackupCommand : public Command {
 public:
  std::string_view name() const override { return "backup"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  void declare(CLI::App& command) override { command.add_option("FILE", archive_)->required(); }

  int run(const CommandRun& run) override {
    const std::vector<std::string> journals = journalFileNames();
    std::vector<std::string> names;
    for (const FileDef& def : kFiles) {
      if (!isPresent(run.dataDirectory / def.diskName)) continue;
      // Opened and closed through the engine as a run of the program would be, so that
      // the data file holds every saved change (a crash leaves some in the journal).
      RecordFile file(def, run.dataDirectory);
      bool clean = false;
      try {
        file.open();
        clean = file.errorCode() == file_error::None || file.errorCode() == file_error::RebuildKeys;
        if (!clean) message(run.err, std::string(def.diskName) + ": " + file.errorText() + "; backed up as it is, with its journal");
      } catch (const InvalidRecordDeclaration& e) {
        message(run.err, std::string(e.what()) + "; backed up as it is, with its journal");
      }
      file.close();
      const std::string journal = journals[static_cast<size_t>(def.id)];
      if (!clean && isPresent(run.dataDirectory / journal)) names.push_back(journal);
    }
    for (const std::string& name : backedUpFileNames())
      if (isPresent(run.dataDirectory / name)) names.push_back(name);
    for (std::string& name : attachmentBackupNames(run.dataDirectory)) names.push_back(std::move(name));
    if (names.empty()) throw CommandFailed("no data files in " + run.dataDirectory.string() + " to back up");
    writeBackup(run.dataDirectory, names, archive_, run.own);
    writeResult(std::nullopt, run.out,
                "backed up " + counted(names.size(), "file") + " of " + run.dataDirectory.string() + " to " + archive_ + "\n");
    return kExitDone;
  }

 private:
  std::string archive_;
};

}  // namespace

std::unique_ptr<Command> makeBackupCommand() { return std::make_unique<BackupCommand>(); }

}  // namespace domira::cli
