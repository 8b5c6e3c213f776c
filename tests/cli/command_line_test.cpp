// The command line of the real program: what it prints, its exit codes, and the files it
// makes or leaves alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Starts the real program with chosen arguments, working directory and environment, then looks at
// its output, its exit code and the entries left in the directory. Many of the tests compare the
// directory listing to prove that a command made nothing. Those that need data put a room in
// through addRoom first, and the room's name in the exported CSV then shows which directory was
// read. Exit code 2 stands for wrong usage, and 1 for a correct command line that could not be
// carried out.
constexpr std::string_view kHint = "domira: Try 'domira --help' for more information.\n";

// Text without a newline comes back whole, since find then gives npos.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void addRoom(const std::filesystem::path& directory, std::string_view name) {
  RecordFile rooms(fileDef(FileId::Rooms), directory);
  rooms.open();
  // Only a missing file is created, so a directory that already has rooms keeps them and gains one
  // more.
  if (rooms.errorCode() == file_error::FileNotFound) rooms.create();
  rooms.buffer().clearBlank();
  rooms.buffer().setText(ROM::ROOM, name);
  rooms.add();
  // A failed ASSERT in a helper leaves only the helper; the calling test runs on without the room.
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
  // "export csv" without a register is wrong usage by itself, so that case shows that --help wins
  // over an incomplete command.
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
    // The variable names the missing directory too, so the empty listing below proves that neither
    // way of naming it creates it.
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
    // Wrapped text may be indented, but a line whose first character stands past index 30 has only
    // the summary column filled. A line of six or more blanks alone fails as well, as npos is
    // greater than 30.
    EXPECT_FALSE(line.starts_with("      ") && line.find_first_not_of(' ') > 30) << "a summary on a line of its own";
  }
}

TEST(CommandLine, TheManPageNamesEveryCommandKeyAndVariable) {
  std::ifstream in(DOMIRA_MAN_PAGE);
  const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A page that cannot be opened reads as empty; stopping here gives one failure instead of one
  // for each name.
  ASSERT_FALSE(page.empty());
  // The names come from the program's own command table, so a command added there fails this test
  // until the page has it.
  for (const auto& command : cli::allCommands()) {
    const std::string name(command->name());
    // The leading newline ties the match to a macro at the start of a line, so a mention in
    // running text does not count. The second form is for names followed by arguments, where the
    // quote opens before the name.
    EXPECT_TRUE(page.find("\n.B " + name) != std::string::npos || page.find("\n.BI \"" + name) != std::string::npos)
        << name;
  }
  // The page writes its hyphens as \-, hence the doubled backslash here.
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
    // The hint must be the last thing written, after the message about the particular mistake.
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
  // All three places hold a ROOMS file here, so OPTION in the output means that the option beat
  // both others.
  EXPECT_EQ(runDomira({"-d", option.path(), "export", "csv", "rooms"}, here.path(), {fromEnvironment}).out,
            "ROOM\r\nOPTION\r\n");
  // The long form is also accepted after the command and its arguments.
  EXPECT_EQ(runDomira({"export", "csv", "rooms", "--data-dir", option.path()}, here.path()).out, "ROOM\r\nOPTION\r\n");
  EXPECT_EQ(runDomira({"export", "csv", "rooms"}, here.path(), {fromEnvironment}).out, "ROOM\r\nENVIRONMENT\r\n");
  // A variable that is set but has no value counts as not set, and the working directory is used.
  EXPECT_EQ(runDomira({"export", "csv", "rooms"}, here.path(), {"DOMIRA_DATA="}).out, "ROOM\r\nHERE\r\n");
}

TEST(CommandLine, NamedMissingDirectoryIsMadeForItsOwnerOnly) {
  TempDirectory dir;
  // Two levels are missing, so the program has to make the parent as well, and both are checked
  // for mode 0700.
  const auto named = dir.path() / "new" / "data";
  const Ran ran = runDomira({"-d", named, "export", "csv", "items"}, dir.path());
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  for (const auto& made : {named.parent_path(), named}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds next to the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(entriesOf(named), std::vector<std::string>{}) << "an export of nothing makes no data file";
}

TEST(CommandLine, ADataDirectoryInUseIsRefused) {
  TempDirectory dir;
  DirectoryLock held;
  ASSERT_TRUE(held.take(dir.path()).ok());
  // No -d is given: the lock also has to stop a run that finds its directory by the working
  // directory.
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
  // Nor the data directory it names.
  EXPECT_EQ(runDomira({"-d", "new"}, dir.path()).exitCode, 1);
  // Both names are relative, so a directory made by mistake would show up in the listing of the
  // working directory below.
  EXPECT_EQ(runDomira({}, dir.path(), {"DOMIRA_DATA=new"}).exitCode, 1);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

// A file named for a result is written anew under a temporary name and renamed; a pipe (or
// /dev/stdout) named instead must be written, not replaced by a plain file, and a symbolic
// link must stay a link to the file that gets the result.
TEST(CommandLine, AResultGoesIntoAPipeAsItIsAndThroughALinkToItsFile) {
  TempDirectory dir;
  addRoom(dir.path(), "DEN");
  // The papers file gets no records; the PDF case looks only at the first bytes of the result.
  RecordFile papers(fileDef(FileId::Papers), dir.path());
  papers.create();
  papers.close();
  const auto pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto target = dir.path() / "target";
  const auto link = dir.path() / "link";
  std::filesystem::create_symlink(target, link);
  struct Case {
    std::vector<std::string> command;
    std::string_view startsWith;
  };
  const Case cases[] = {
      {{"export", "csv", "rooms", "-o"}, "ROOM\r\nDEN\r\n"},
      {{"print", "papers", "--pdf"}, "%PDF-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0]);
    // Opened for reading first, so that the program's open does not wait for a reader.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<std::string> arguments{"-d", dir.path()};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    // Each command ends in the option that takes a file name, so the path pushed here becomes its
    // value, and the link can replace it below.
    arguments.push_back(pipe);
    const Ran piped = runDomira(arguments, dir.path());
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    std::string read(1 << 16, '\0');
    // The program has ended by now and its output waits in the pipe. Nothing reads while it runs,
    // so the result must stay small enough for the pipe's buffer.
    const ssize_t n = ::read(reader, read.data(), read.size());
    ::close(reader);
    // An error gives -1, which must not be cast to a size; it leaves an empty text, and the
    // comparison below then fails.
    read.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_TRUE(read.starts_with(c.startsWith)) << read.substr(0, 20);
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";

    // The unnamed stream closes at the end of the statement, so "old" is on file before the run.
    // It also wipes the result of the previous case, which could otherwise pass for a new one.
    std::ofstream(target) << "old";
    arguments.back() = link;
    const Ran linked = runDomira(arguments, dir.path());
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced";
    std::ifstream in(target, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(written.starts_with(c.startsWith)) << written.substr(0, 20);
  }
}

TEST(CommandLine, OutputNamedDashIsTheStandardOutput) {
  TempDirectory dir;
  addRoom(dir.path(), "DEN");
  // The room file is already there, so the listing is compared with this one and not with an empty
  // one.
  const auto before = entriesOf(dir.path());
  const Ran ran = runDomira({"-d", dir.path(), "export", "csv", "rooms", "-o", "-"}, dir.path());
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(ran.out, "ROOM\r\nDEN\r\n");
  EXPECT_EQ(entriesOf(dir.path()), before) << "no file named -";
}

}  // namespace
}  // namespace domira::testing
