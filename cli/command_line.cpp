/*
 * Turns the argument list into one action and an exit code. Each command declares its options on a
 * CLI11 subcommand, the parse fills the members bound to them, and the chosen command then runs
 * under the directory lock; when none is chosen, control passes to the full-screen program without
 * taking the lock here. Finding or creating the data directory is wrapped in a function, so
 * nothing is made on disk until the parse has succeeded and someone calls it. Failures travel as
 * exceptions and become a message and an exit code at the end.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <new>
#include <optional>
#include <system_error>

#include "cli/command_table.h"
#include "cli/data_directory.h"
#include "files/directory_lock.h"
#include "context/program_files.h"

namespace domira::cli {

namespace {

constexpr std::string_view kHelpHint = "Try 'domira --help' for more information.";

void appendUsageLine(std::string& text, std::string_view synopsis, std::string_view summary) {
  // One line each: a synopsis too long for the column pushes its summary along.
  constexpr size_t kSummaryColumn = 38;
  text += "  ";
  text += synopsis;
  // The two added are the indent. For "check", used is 7 and 31 spaces follow, so the summary
  // starts after 38 characters. A synopsis of 34 characters is the longest that fits, with 2
  // spaces left; one of 35 or more also gets 2 spaces, and its summary starts further right.
  const size_t used = synopsis.size() + 2;
  text += used + 2 <= kSummaryColumn ? std::string(kSummaryColumn - used, ' ') : "  ";
  text += summary;
  text += "\n";
}

}  // namespace

std::string usageText() {
  std::string text =
      "Usage: domira [-d DIR] [COMMAND ...]\n"
      "       domira --help | -h | --version\n"
      "\n"
      "With no command, the full-screen program runs over the data directory.\n"
      "Commands:\n";
  // These commands are made for the text alone and never parse anything, so usage() and notes()
  // must work before declare(). They must stay alive to the end of both loops, as notes() may
  // return a view into the command itself.
  const auto commands = allCommands();
  for (const auto& command : commands)
    for (const UsageLine& line : command->usage()) appendUsageLine(text, line.synopsis, line.summary);
  text +=
      "\n"
      "Options:\n"
      "  -d, --data-dir DIR  the directory of the data files; without it $DOMIRA_DATA,\n"
      "                      else the current directory. A directory named but missing\n"
      "                      is created, readable and writable by its owner only.\n"
      "  -h, --help          this text\n"
      "      --version       the version\n";
  for (const auto& command : commands)
    if (const std::string_view notes = command->notes(); !notes.empty()) text += "\n" + std::string(notes);
  text +=
      "\n"
      "Environment:\n"
      "  DOMIRA_DATA     the data directory when -d is not given\n"
      "  DOMIRA_PRINTER  where reports go: a file or device path appends to it,\n"
      "                  \"|command\" pipes each report into the command,\n"
      "                  \"pdf:DIR\" makes a new PDF of each report in DIR,\n"
      "                  \"pdf:FILE.pdf\" writes FILE.pdf anew for each report,\n"
      "                  \"pdf|command\" pipes each report's PDF into the command\n"
      "                  (such as \"pdf|lp\"); unset, DOMIRA.PRN in the data directory\n"
      "  DOMIRA_PAPER    the PDF's sheets for the lists: letter (the default) or a4\n"
      "\n"
      "One copy of the program or of a command works in a data directory at a time.\n"
      "Exit status: 0 done, 1 failed, 2 wrong usage.\n";
  return text;
}

int runCommandLine(const std::vector<std::string>& arguments, const char* dataFromEnvironment,
                   const FullScreenProgram& fullScreen, std::FILE* out, std::FILE* err) {
  const std::string version = std::string("domira ") + DOMIRA_VERSION;
  // The parser, with every command's options declared, costs a start more than the rest
  // of --version: with no arguments (the full-screen program) or --version alone there is
  // nothing for it to do.
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::fprintf(out, "%s\n", version.c_str());
    return kExitDone;
  }
  std::string dataDirectoryName;
  bool dataDirectoryNamed = false;
  // Declared before the parser and outside the block below: the parser's options are bound to
  // members of these commands, and chosen points at one of them until run() returns.
  std::vector<std::unique_ptr<Command>> commands;
  std::optional<CLI::App> parser;  // lives as long as the command, which may ask it what was given
  Command* chosen = nullptr;
  if (!arguments.empty()) {
    commands = allCommands();
    CLI::App& app = parser.emplace("domira", "domira");
    app.fallthrough();  // -d is taken after the command too
    CLI::Option* dataDirectoryOption = app.add_option("-d,--data-dir", dataDirectoryName);
    app.set_version_flag("--version", version);
    std::vector<std::pair<CLI::App*, Command*>> subcommands;
    for (const auto& command : commands) {
      CLI::App* sub = app.add_subcommand(std::string(command->name()));
      command->declare(*sub);
      subcommands.emplace_back(sub, command.get());
    }
    // None or one: "-d DIR" alone is valid and leaves chosen null, which starts the full-screen
    // program over DIR.
    app.require_subcommand(0, 1);

    // CLI11 wants the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
      app.parse(reversed);
    } catch (const CLI::CallForVersion& called) {
      std::fprintf(out, "%s\n", called.what());
      return kExitDone;
    } catch (const CLI::Success&) {  // --help, wherever it stands
      const std::string text = usageText();
      std::fwrite(text.data(), 1, text.size(), out);
      return kExitDone;
    } catch (const CLI::ParseError& e) {
      message(err, e.what());
      message(err, kHelpHint);
      return kExitUsage;
    }
    // Counted and not judged by the text, so that an empty name given with -d can be told from no
    // -d at all.
    dataDirectoryNamed = dataDirectoryOption->count() > 0;
    for (const auto& [sub, command] : subcommands)
      if (sub->parsed()) chosen = command;
  }

  try {
    // Nothing is looked up or created here, only when the function is called. It refers to local
    // variables of this call, so it must not be kept after runCommandLine() returns.
    const DataDirectory namedDirectory = [&] {
      return dataDirectory(dataDirectoryNamed ? std::optional<std::string>(dataDirectoryName) : std::nullopt,
                           dataFromEnvironment);
    };
    // Has to be caught here, because dataDirectory() takes an empty name for the current
    // directory: -d "$DIR" with DIR unset would quietly work on the wrong files.
    if (dataDirectoryNamed && dataDirectoryName.empty())
      throw WrongUsage("-d names no directory (for the current one, -d .)");
    // The full-screen program's start-up takes the same lock itself.
    if (!chosen) return fullScreen(namedDirectory);
    // The directory must exist before it can be locked, so a missing one that was named is created
    // at this point, even if the command then fails.
    const std::filesystem::path directory = namedDirectory();
    // In the same scope as the call to run(), so that the lock object outlives the command's work.
    DirectoryLock lock;
    if (const FileStatus s = lock.take(directory); !s.ok())
      throw CommandFailed(s.code == file_error::FileInUse
                              ? "the data directory " + directory.string() + " is in use by another copy of the program"
                              : "cannot lock the data directory " + directory.string() + ": " + s.text);
    return chosen->run(CommandRun{directory, out, err, programFilesOf(directory)});
  } catch (const WrongUsage& e) {
    message(err, e.what());
    message(err, kHelpHint);
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    message(err, exchange::kOutOfMemory);
    return kExitFailed;
  } catch (const std::exception& e) {
    message(err, e.what());
    return kExitFailed;
  }
}

}  // namespace domira::cli
