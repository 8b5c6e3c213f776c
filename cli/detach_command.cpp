// detach REGISTER --where COLUMN=VALUE [--where ...] NAME
#include <CLI/CLI.hpp>

#include "attachments/attachment_store.h"
#include "cli/command.h"
#include "cli/record_selector.h"
#include "data/layouts.h"

namespace domira::cli {

namespace {

constexpr UsageLine kUsage[] = {
    {"detach REGISTER --where COL=VAL... NAME", "one off a record"},
};

// Finds the one record the conditions select, takes the named attachment off it, then sweeps the
// store. The confirmation goes to run.err, so standard output stays empty.
class DetachCommand : public Command {
 public:
  std::string_view name() const override { return "detach"; }
  std::span<const UsageLine> usage() const override { return kUsage; }

  void declare(CLI::App& command) override {
    command.add_option("REGISTER", register_)->required();
    // One value for each --where: otherwise the option, bound to a vector, would also swallow the
    // NAME that follows it.
    command.add_option("--where", wheres_, "COLUMN=VALUE")->required()->allow_extra_args(false);
    command.add_option("NAME", name_)->required();
  }

  int run(const CommandRun& run) override {
    const FileId id = attachedRegisterNamed(register_);
    const std::vector<Condition> conditions = conditionsOf(fileDef(id), wheres_);
    exchange::CommandFile records(fileDef(id), run.dataDirectory, exchange::CommandFile::Missing::Absent, run.err);
    // The store finds the record by its place; the key serves only to name it in messages.
    const SelectedRecord record = oneRecord(records, conditions, run.err);
    AttachmentStore store(run.dataDirectory);
    if (FileStatus s = store.detach(id, record.place, name_); !s.ok()) {
      if (s.code == file_error::RecordNotFound) throw CommandFailed(record.key + " has no attachment named " + name_);
      throw CommandFailed("cannot detach " + name_ + ": " + s.text);
    }
    // By now the attachment is detached, so a failed sweep is only reported and the exit code
    // stays 0.
    if (FileStatus s = store.sweep(); !s.ok()) message(run.err, s.text);
    message(run.err, "detached " + name_ + " from " + record.key);
    return kExitDone;
  }

 private:
  std::string register_;
  std::vector<std::string> wheres_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Command> makeDetachCommand() { return std::make_unique<DetachCommand>(); }

}  // namespace domira::cli
