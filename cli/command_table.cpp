#include "cli/command_table.h"

namespace domira::cli {

// Each command's maker is defined in its own file. A new command is that file (added to
// cli/CMakeLists.txt) and one line here.
std::unique_ptr<Command> makeExportCommand();
std::unique_ptr<Command> makeImportCommand();
std::unique_ptr<Command> makeCheckCommand();
std::unique_ptr<Command> makeBackupCommand();
std::unique_ptr<Command> makeRestoreCommand();
std::unique_ptr<Command> makePrintCommand();
std::unique_ptr<Command> makeAttachCommand();
std::unique_ptr<Command> makeAttachmentsCommand();
std::unique_ptr<Command> makeDetachCommand();

namespace {
using CommandMaker = std::unique_ptr<Command> (*)();
constexpr CommandMaker kCommandMakers[] = {
    makeExportCommand,
    makeImportCommand,
    makeCheckCommand,
    makeBackupCommand,
    makeRestoreCommand,
    makePrintCommand,
    makeAttachCommand,
    makeAttachmentsCommand,
    makeDetachCommand,
};
}  // namespace

std::vector<std::unique_ptr<Command>> allCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  for (const CommandMaker make : kCommandMakers) commands.push_back(make());
  return commands;
}

}  // namespace domira::cli
