// backup FILE
#include <CLI/CLI.hpp>

#include "attachments/attachment_store.h"
#include "exchange/backup_archive.h"
#include "cli/command.h"
#include "exchange/output_file.h"
#include "data/layouts.h"
#include "exchange/register_files.h"
#include "files/data_file.h"
#include "files/record_file.h"
#include "pc/file_io.h"
#include "reports/household.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {

constexpr UsageLine kUsage[] = {{"backup FILE", "every record and attachment in a tar file"}};

class BackupCommand : public Command {
 public:
  std::string_view name() const override { return "backup"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  void declare(CLI::App& command) override { command.add_option("FILE", archive_)->required(); }

  int run(const CommandRun& run) override {
    const std::vector<std::string> journals = journalFileNames();
    std::vector<std::string> names;
    const bool writable = canWriteIn(run.dataDirectory);
    for (const FileDef& def : kFiles) {
      if (!isPresent(run.dataDirectory / def.diskName)) continue;
      // A file whose last run did not end normally is opened through the engine first, as
      // a run of the program would open it, so that the data file holds every saved change.
      // Of any other only the data file's header is read against its length (its journal
      // holds nothing the data file lacks): a backup then changes nothing, costs little
      // more than the copy, and works where nothing can be written.
      const ChangeJournal::State state = journalStateOf(def, run.dataDirectory);
      const bool needsRecovery = state == ChangeJournal::State::InUse || state == ChangeJournal::State::Unreadable;
      std::string fault;
      try {
        if (needsRecovery && !writable) {
          fault = needsWritingText(def, run.dataDirectory, file_error::None);
        } else if (needsRecovery) {
          RecordFile file(def, run.dataDirectory);
          file.open();
          if (file.errorCode() != file_error::None && file.errorCode() != file_error::RebuildKeys)
            fault = std::string(def.diskName) + ": " + file.errorText();
          file.close();
        } else {
          ReadingFileIo reading;
          DataFile data(def, reading);
          DataFile::Findings findings;
          FileStatus s = data.open(run.dataDirectory / def.diskName, findings);
          if (s.ok()) s = findings.lengthFault;
          if (!s.ok()) fault = std::string(def.diskName) + ": " + s.text;
        }
      } catch (const InvalidRecordDeclaration& e) {
        fault = e.what();
      }
      if (fault.empty()) continue;
      message(run.err, fault + "; backed up as it is, with its journal");
      if (const std::string journal = journals[static_cast<size_t>(def.id)]; isPresent(run.dataDirectory / journal))
        names.push_back(journal);
    }
    for (const std::string& name : backedUpFileNames())
      if (isPresent(run.dataDirectory / name)) names.push_back(name);
    for (std::string& name : attachmentBackupNames(run.dataDirectory)) names.push_back(std::move(name));
    if (names.empty()) throw CommandFailed("no data files in " + run.dataDirectory.string() + " to back up");
    if (isPresent(run.dataDirectory / kHouseholdFile)) names.emplace_back(kHouseholdFile);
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
