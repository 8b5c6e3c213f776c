// The command line of the real program: what it prints, its exit codes, and the files it
// makes or leaves alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "cli/command_table.h"
#include "cli/run_domira.h"
#include "files/directory_lock.h"
#include "data/layouts.h"
#include "files/record_file.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

constexpr std::string_view kHint = "domira: Try 'domira --help' for more information.\n";

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void addRoom(const std::filesystem::path& directory, std::string_view name) {
  RecordFile rooms(fileDef(FileId::Rooms), directory);
  rooms.open();
  if (rooms.errorCode() == file_error::FileNotFound) rooms.create();
  rooms.buffer().clearBlank();
  rooms.buffer().setText(ROM::ROOM, name);
  rooms.add();
  ASSERT_EQ(rooms.errorText(), "");
  rooms.close();
}

TEST(CommandLine, HelpAndVersionPrintOnStandardOutputAndTouchNoFile) {
  TempDirectory dir;
  const std::string missing = (dir.path() / "not-yet").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: domira [-d DIR] [COMMAND ...]"},
      {{"-h"}, "Usage: domira [-d DIR] [COMMAND ...]"},
      {{"-d", missing, "--help"}, "Usage: domira [-d DIR] [COMMAND ...]"},
      {{"export", "csv", "--help"}, "Usage: domira [-d DIR] [COMMAND ...]"},
      {{"--version"}, "domira 1.31"},
      {{"-d", missing, "--version"}, "domira 1.31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Ran ran = runDomira(c.arguments, dir.path(), {"DOMIRA_DATA=" + missing});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(firstLine(ran.out), c.firstLine);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
  }
}

TEST(CommandLine, HelpNamesEveryCommandAndWhereTheDataAndPrinterComeFrom) {
  TempDirectory dir;
  const std::string help = runDomira({"--help"}, dir.path()).out;
  for (const char* part : {"export csv REGISTER [-o FILE]", "export vcard [-o FILE]", "--data-dir DIR", "DOMIRA_DATA",
                           "DOMIRA_PRINTER", "formula", "paper-types"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_FALSE(line.starts_with("      ") && line.find_first_not_of(' ') > 30) << "a summary on a line of its own";
  }
}

TEST(CommandLine, TheManPageNamesEveryCommandKeyAndVariable) {
  std::ifstream in(DOMIRA_MAN_PAGE);
  const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(page.empty());
  for (const auto& command : cli::allCommands()) {
    const std::string name(command->name());
    EXPECT_TRUE(page.find("\n.B " + name) != std::string::npos || page.find("\n.BI \"" + name) != std::string::npos)
        << name;
  }
  for (const char* part : {"Ctrl\\-F", "Ctrl\\-Enter", "Ctrl\\-J", "DOMIRA_DATA", "DOMIRA_PRINTER", ".B TERM",
                           ".SH EXIT STATUS", ".SH EXAMPLES", ".SH FILES"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
}

TEST(CommandLine, WrongUsageExitsTwoWithOneHintAndMakesNoFile) {
  TempDirectory dir;
  const std::vector<std::vector<std::string>> cases = {
      {"bogus"}, {"export"}, {"export", "csv"}, {"export", "csv", "nosuch"}, {"export", "csv", "items", "more"},
      {"-d"},    {"--nosuch"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.back());
    const Ran ran = runDomira(arguments, dir.path());
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with("domira: ")) << ran.err;
    EXPECT_TRUE(ran.err.ends_with(kHint)) << ran.err;
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
  }
}

TEST(CommandLine, DataDirectoryIsTheOptionElseTheEnvironmentElseTheWorkingDirectory) {
  TempDirectory here, option, environment;
  addRoom(here.path(), "HERE");
  addRoom(option.path(), "OPTION");
  addRoom(environment.path(), "ENVIRONMENT");
  const std::string fromEnvironment = "DOMIRA_DATA=" + environment.path().string();
  EXPECT_EQ(runDomira({"-d", option.path(), "export", "csv", "rooms"}, here.path(), {fromEnvironment}).out,
            "ROOM\r\nOPTION\r\n");
  EXPECT_EQ(runDomira({"export", "csv", "rooms", "--data-dir", option.path()}, here.path()).out, "ROOM\r\nOPTION\r\n");
  EXPECT_EQ(runDomira({"export", "csv", "rooms"}, here.path(), {fromEnvironment}).out, "ROOM\r\nENVIRONMENT\r\n");
  EXPECT_EQ(runDomira({"export", "csv", "rooms"}, here.path(), {"DOMIRA_DATA="}).out, "ROOM\r\nHERE\r\n");
}

TEST(CommandLine, NamedMissingDirectoryIsMadeForItsOwnerOnly) {
  TempDirectory dir;
  const auto named = dir.path() / "new" / "data";
  const Ran ran = runDomira({"-d", named, "export", "csv", "items"}, dir.path());
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  for (const auto& made : {named.parent_path(), named}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(entriesOf(named), std::vector<std::string>{}) << "an export of nothing makes no data file";
}

TEST(CommandLine, ADataDirectoryInUseIsRefused) {
  TempDirectory dir;
  DirectoryLock held;
  ASSERT_TRUE(held.take(dir.path()).ok());
  const Ran ran = runDomira({"export", "csv", "items"}, dir.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "domira: the data directory " + dir.path().string() + " is in use by another copy of the program\n");
}

TEST(CommandLine, TheProgramWithoutATerminalSaysSoAndMakesNoFile) {
  TempDirectory dir;
  const Ran ran = runDomira({}, dir.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_TRUE(ran.err.starts_with("domira: ")) << ran.err;
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace domira::testing
