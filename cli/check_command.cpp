// check [--repair]
#include <CLI/CLI.hpp>

#include "attachments/attachment_check.h"
#include "cli/command.h"
#include "files/file_check.h"
#include "files/file_repair.h"
#include "pc/clock.h"
#include "pc/file_io.h"
#include "pc/shown_text.h"

namespace domira::cli {

namespace {

constexpr UsageLine kUsage[] = {
    {"check", "reads every file, names each problem"},
    {"check --repair", "repairs what can be saved, keeps originals"},
};

// A line may quote bytes of a damaged file: shown escaped, as every message is.
void printLines(std::FILE* out, const std::vector<std::string>& lines, const char* prefix = "") {
  // The line is passed as an argument of %s, so a percent sign quoted from a file is printed as it
  // is and not read as a format.
  for (const std::string& line : lines) std::fprintf(out, "%s%s\n", prefix, shownText(line).c_str());
}

// Runs in one of three ways: a check alone, a check that explains why --repair can change nothing,
// or a repair framed by checks before and after it. Result lines go to run.out, the reason for a
// failed repair to run.err. Both checks without --repair only report; the exit code carries the
// verdict to scripts.
class CheckCommand : public Command {
 public:
  std::string_view name() const override { return "check"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  std::string_view notes() const override {
    return "Check: each problem on a line of its own, with its file and record, then one\n"
           "summary line; exit 0 when there is none. Repair: before a data or memo file\n"
           "changes, its original is kept beside it as NAME.damaged-YYYYMMDD-HHMMSS.\n";
  }

  void declare(CLI::App& command) override { command.add_flag("--repair", repair_); }

  int run(const CommandRun& run) override {
    if (!repair_) {
      const DirectoryCheck check = checkDirectory(run.dataDirectory);
      const AttachmentFindings attachments = checkAttachments(run.dataDirectory);
      printLines(run.out, check.lines());
      printLines(run.out, attachments.lines());
      printLines(run.out, check.notes(), "note: ");
      std::fprintf(run.out, "%s\n", check.summary().c_str());
      // The summary above comes from the directory check alone, so attachment problems get a count
      // of their own, printed only when there are some.
      if (!attachments.clean()) std::fprintf(run.out, "attachments: %zu problem(s)\n", attachments.lines().size());
      // The notes printed above play no part here: a directory with notes but no problems still
      // exits 0.
      return check.clean() && attachments.clean() ? kExitDone : kExitFailed;
    }
    if (!canWriteIn(run.dataDirectory)) {
      // Every repair would be left undone: say what is found, and that nothing was mended.
      const DirectoryCheck check = checkDirectory(run.dataDirectory);
      printLines(run.out, check.lines(), "found: ");
      std::fprintf(run.out, "%s\n", check.summary().c_str());
      if (check.clean()) return kExitDone;
      message(run.err, run.dataDirectory.string() + " cannot be written: nothing repaired");
      return kExitFailed;
    }
    SystemClock clock;
    const DirectoryRepair repair = repairDirectory(run.dataDirectory, clock);
    printLines(run.out, repair.before.lines(), "found: ");
    printLines(run.out, repair.done, "done: ");
    printLines(run.out, repair.after.lines(), "left: ");
    // Attachments are looked at only after the data files are repaired, so these findings describe
    // the records as the repair left them.
    const AttachmentFindings attachments = checkAttachments(run.dataDirectory);
    printLines(run.out, attachments.lines(), "found: ");
    printLines(run.out, repairAttachments(run.dataDirectory, attachments, clock), "done: ");
    // repairAttachments() returns what it did, not what remains, so a second check is needed to
    // fill the left: lines and to decide the exit code.
    const AttachmentFindings attachmentsLeft = checkAttachments(run.dataDirectory);
    printLines(run.out, attachmentsLeft.lines(), "left: ");
    std::fprintf(run.out, "%s\n", repair.after.summary().c_str());
    if (!repair.ok() || !attachmentsLeft.clean()) message(run.err, "the repair could not mend every problem (the lines marked left:)");
    // Judged by what is left, not by what was found: three problems found and three mended give 0,
    // one left over gives 1.
    return repair.ok() && attachmentsLeft.clean() ? kExitDone : kExitFailed;
  }

 private:
  bool repair_ = false;
};

}  // namespace

std::unique_ptr<Command> makeCheckCommand() { return std::make_unique<CheckCommand>(); }

}  // namespace domira::cli
