// restore FILE
#include <CLI/CLI.hpp>

#include "exchange/backup_archive.h"
#include "cli/command.h"
#include "exchange/output_file.h"
#include "data/layouts.h"
#include "files/record_file.h"

namespace domira::cli {

using namespace domira::exchange;

namespace {

constexpr UsageLine kUsage[] = {{"restore FILE", "a backup into a directory without data"}};

// What is wrong with a restored file, as opening it through the engine finds it; a key
// file to be built is not wrong (the next start builds it).
std::string openingProblem(const FileDef& def, const std::filesystem::path& directory) {
  RecordFile file(def, directory);
  try {
    file.open();
  } catch (const InvalidRecordDeclaration& e) {
    return e.what();
  }
  const int code = file.errorCode();
  const std::string text = file.errorText();
  file.close();
  if (code == file_error::None || code == file_error::RebuildKeys || code == file_error::FileNotFound) return {};
  return std::string(def.diskName) + ": " + text;
}

class RestoreCommand : public Command {
 public:
  std::string_view name() const override { return "restore"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  void declare(CLI::App& command) override { command.add_option("FILE", archive_)->required(); }

  int run(const CommandRun& run) override {
    std::string present;
    for (const std::string& name : backedUpFileNames())
      if (isPresent(run.dataDirectory / name))
        present += (present.empty() ? "" : ", ") + name;
    if (!present.empty())
      throw CommandFailed(run.dataDirectory.string() + " holds data already (" + present +
                          "); restore only into a directory without data files");

    const auto restored = restoreBackup(archive_, run.dataDirectory);
    std::string problems;
    for (const FileDef& def : kFiles)
      if (std::string p = openingProblem(def, run.dataDirectory); !p.empty()) problems += "; " + p;
    const std::string done =
        "restored " + counted(restored.size(), "file") + " from " + archive_ + " into " + run.dataDirectory.string();
    if (!problems.empty()) throw CommandFailed(done + ", but" + problems.substr(1) + " (see domira check)");
    writeResult(std::nullopt, run.out, done + "; the key files are built at the next start\n");
    return kExitDone;
  }

 private:
  std::string archive_;
};

}  // namespace

std::unique_ptr<Command> makeRestoreCommand() { return std::make_unique<RestoreCommand>(); }

}  // namespace domira::cli
