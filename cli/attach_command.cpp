// attach REGISTER --where COLUMN=VALUE [--where ...] FILE...
#include <CLI/CLI.hpp>

#include "attachments/attachment_store.h"
#include "cli/command.h"
#include "cli/record_selector.h"
#include "data/layouts.h"

namespace domira::cli {

namespace {

constexpr UsageLine kUsage[] = {
    {"attach REGISTER --where COL=VAL... FILE...", "photos or receipts onto a record"},
};

// CLI11 writes the parsed arguments into the three fields through the references that declare()
// hands it, so run() must come after the parse, and this object must outlive it.
class AttachCommand : public Command {
 public:
  std::string_view name() const override { return "attach"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  std::string_view notes() const override {
    return "attach, attachments, detach: REGISTER is items, valuables or papers; each\n"
           "--where COL=VAL names the record by a column of its CSV export (capitals and\n"
           "small letters alike where its key takes them alike); when several records match,\n"
           "they are listed and nothing changes. Files taken: JPEG, PNG, HEIC or PDF, up to\n"
           "50 MB, checked to be what their names say.\n";
  }

  void declare(CLI::App& command) override {
    command.add_option("REGISTER", register_)->required();
    // CLI11 lets a vector option take several values in a row. With that turned off each --where
    // takes exactly one, so in "--where ITEM=TV tv.jpg" the file name stays free for FILE.
    command.add_option("--where", wheres_, "COLUMN=VALUE")->required()->allow_extra_args(false);
    command.add_option("FILE", files_)->required();
  }

  int run(const CommandRun& run) override {
    const FileId id = attachedRegisterNamed(register_);
    const std::vector<Condition> conditions = conditionsOf(fileDef(id), wheres_);
    // Every file is checked before any is taken, so a refused one changes nothing.
    bool refused = false;
    for (const std::string& f : files_)
      if (FileStatus s = AttachmentStore::checkSource(f); !s.ok()) {
        message(run.err, s.text);
        // The loop goes on after a refusal, so one run names every file that has to be replaced.
        refused = true;
      }
    if (refused) throw CommandFailed("nothing attached");
    exchange::CommandFile records(fileDef(id), run.dataDirectory, exchange::CommandFile::Missing::Absent, run.err);
    // The record is settled before the store is opened. Its place is what the store attaches to;
    // its key serves only the message.
    const SelectedRecord record = oneRecord(records, conditions, run.err);
    AttachmentStore store(run.dataDirectory);
    for (const std::string& f : files_) {
      Attachment added;
      // Files go in one at a time and each is reported once it is in, so when a later one fails,
      // the lines already printed name those attached before it.
      if (FileStatus s = store.attach(id, record.place, f, &added); !s.ok())
        throw CommandFailed("cannot attach " + f + ": " + s.text);
      message(run.err, "attached " + added.name + " (" + std::string(kindName(added.kind)) + ", " +
                           sizeText(added.size) + ") to " + record.key);
    }
    return kExitDone;
  }

 private:
  std::string register_;
  std::vector<std::string> wheres_;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeAttachCommand() { return std::make_unique<AttachCommand>(); }

}  // namespace domira::cli
