// What the commands write and where, through the real program: nothing lands on a file
// the data directory keeps, whatever path leads there; a printer command gets nothing of
// the program's but its input; a message shows the bytes it quotes escaped.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

class OwnFilesTest : public ::testing::Test {
 protected:
  TempDirectory work;
  std::filesystem::path data = work.path() / "data", other = work.path() / "other";

  void SetUp() override {
    std::filesystem::create_directory(data);
    std::filesystem::create_directory(other);
    addRecords(data, FileId::Items, {[](RecordBuffer& r) {
                 r.setText(ITM::ROOM, "DEN");
                 r.setText(ITM::ITEM, "LAMP");
               }});
    addRecords(data, FileId::Rooms, {[](RecordBuffer& r) { r.setText(ROM::ROOM, "DEN"); }});
    addRecords(data, FileId::Address, {[](RecordBuffer& r) { r.setText(ADD::LAST_NAME, "DOE"); }});
    addRecords(data, FileId::State, {[](RecordBuffer& r) { r.setText(STA::STATE, "OHIO"); }});
    std::ofstream(data / "ROOMS.DAT.damaged-20260101-000000") << "kept";
    std::filesystem::create_directory(data / "ATTACHED");
    std::ofstream(data / "ATTACHED" / "photo.jpg") << "a photo";
    std::filesystem::create_symlink("../data/ROOMS.DAT", other / "x.pdf");
    std::filesystem::create_symlink("../data", other / "data-link");
    std::filesystem::create_hard_link(data / "ITEMS.DAT", other / "hard");
    std::ofstream(work.path() / "victim") << "the user's own";
  }
  Ran domira(std::vector<std::string> arguments, std::vector<std::string> environment = {"DOMIRA_PRINTER="},
             const std::filesystem::path& in = {}) {
    arguments.insert(arguments.begin(), {"-d", data.string()});
    return runDomira(arguments, in.empty() ? work.path() : in, environment);
  }
};

TEST_F(OwnFilesTest, NoOutputLandsOnAFileOfTheDataDirectory) {
  std::filesystem::remove(data / "STATE.JNL");  // not there yet, and still the program's
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
    std::vector<std::string> environment = {"DOMIRA_PRINTER="};
    std::filesystem::path in = {};
  };
  const std::string own = ", a file of the data directory";
  const Case cases[] = {
      {{"export", "csv", "items", "-o", "data/ROOMS.DAT"}, "cannot write data/ROOMS.DAT: it is ROOMS.DAT" + own},
      {{"export", "vcard", "-o", "data/ADDRESS.DAT"}, "it is ADDRESS.DAT" + own},
      {{"export", "csv", "rooms", "-o", "ROOMS.DAT"}, "it is ROOMS.DAT" + own, {}, data},
      {{"export", "csv", "items", "-o", "other/hard"}, "it is ITEMS.DAT" + own},
      {{"export", "csv", "items", "-o", "other/data-link/ITEMS.K01"}, "it is ITEMS.K01" + own},
      {{"export", "csv", "items", "-o", "other/../data/STATE.JNL"}, "it is STATE.JNL" + own},
      {{"export", "csv", "items", "-o", "data/ROOMS.DAT.damaged-20260101-000000"}, "it is ROOMS.DAT.damaged-20260101-000000" + own},
      {{"export", "csv", "items", "-o", "data/ATTACHED/photo.jpg"}, "it is ATTACHED/photo.jpg" + own},
      {{"export", "csv", "items", "-o", "other/data-link/VALUABLE.ATT"}, "it is VALUABLE.ATT" + own},
      {{"backup", "data/ITEMS.DAT"}, "it is ITEMS.DAT" + own},
      {{"backup", "other/x.pdf"}, "it is ROOMS.DAT" + own},
      {{"print", "inventory", "--pdf", "data/STATE.DAT"}, "Error on data/STATE.DAT: A file of the data directory"},
      {{"print", "inventory", "--printer", "data/ROOMS.DAT"}, "Error on data/ROOMS.DAT: A file of the data directory"},
      {{"print", "inventory", "--printer", "pdf:other/x.pdf"}, "Error on other/x.pdf: A file of the data directory"},
      {{"print", "inventory"}, "Error on data/ITEMS.JNL: A file of the data directory", {"DOMIRA_PRINTER=data/ITEMS.JNL"}},
      {{"print", "claim", "--pdf", "other/x.pdf"}, "cannot write other/x.pdf: it is ROOMS.DAT" + own},
  };
  const auto before = contentsUnder(work.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Ran ran = domira(c.arguments, c.environment, c.in);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(contentsUnder(work.path()), before);
  }
  // What is not the program's stays writable, in the data directory too.
  EXPECT_EQ(domira({"export", "csv", "items", "-o", "data/items.csv"}).exitCode, 0);
}

TEST_F(OwnFilesTest, TheDefaultReportFileIsNotFollowedThroughALink) {
  std::filesystem::create_symlink("../victim", data / "DOMIRA.PRN");
  const auto before = contentsUnder(work.path());
  const Ran ran = domira({"print", "inventory"});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.err.find("DOMIRA.PRN: Printer file is a link"), std::string::npos) << ran.err;
  EXPECT_EQ(contentsUnder(work.path()), before);
}

TEST_F(OwnFilesTest, APrinterCommandGetsNoDescriptorButItsInput) {
  // The command lists its own descriptors (3 is the folder it reads) while the program
  // holds the report's files open.
  const auto listed = work.path() / "descriptors";
  const Ran ran = domira({"print", "inventory", "--printer", "|cat >/dev/null; ls /proc/self/fd > '" + listed.string() + "'"});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(contentsOf(listed), "0\n1\n2\n3\n");
}

TEST_F(OwnFilesTest, ASettingThatNamesNothingIsWrongUsage) {
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"print", "inventory", "--printer", "pdf|"}, "the printer setting \"pdf|\" names no command"},
      {{"print", "inventory", "--printer", "pdf:"}, "the printer setting \"pdf:\" names no file or folder"},
      {{"print", "inventory", "--printer", "| "}, "the printer setting \"| \" names no command"},
      {{"print", "inventory", "--printer", ""}, "--printer names no printer"},
      {{"print", "inventory", "--pdf", ""}, "--pdf names no file"},
  };
  const auto before = contentsUnder(work.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const Ran ran = domira(c.arguments);
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(contentsUnder(work.path()), before);
  }
  const Ran ran = runDomira({"-d", "", "check"}, work.path());
  EXPECT_EQ(ran.exitCode, 2);
  EXPECT_NE(ran.err.find("-d names no directory"), std::string::npos) << ran.err;
}

TEST_F(OwnFilesTest, AMessageShowsTheBytesItQuotesEscapedAndWhole) {
  const auto csv = work.path() / "in.csv";
  using namespace std::string_literals;
  std::ofstream(csv, std::ios::binary) << "ROOM,ITEM,VALUE\r\nDEN,LAMP,\"A\x1b]0;PWNED\x07\x1b[2J\"\r\nDEN,X,\"1\0002\"\r\n"s;
  const Ran ran = domira({"import", "csv", "items", csv.string()});
  EXPECT_EQ(ran.exitCode, 1);
  const std::string notANumber = "': not a whole number of digits 0 to 9\n";
  EXPECT_EQ(ran.err, "domira: " + csv.string() + ":2: VALUE 'A\\x1b]0;PWNED\\x07\\x1b[2J" + notANumber +
                         "domira: " + csv.string() + ":3: VALUE '1\\x002" + notANumber + "domira: " + csv.string() +
                         ": nothing imported (2 faults)\n"
                         "domira: " + csv.string() + ": --fit takes every record it can: it cuts what is too long, puts "
                         "what has no field into the notes, skips what still cannot be stored, and says so for each "
                         "record\n");
}

// A card of a hundred megabytes under a small limit of memory: whatever part of the
// program runs out, it says so plainly, and the directory is as it was.
TEST_F(OwnFilesTest, RunningOutOfMemoryIsSaidPlainlyAndChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a small limit";
#endif
  const auto card = work.path() / "big.vcf";
  std::ofstream(card, std::ios::binary) << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" << std::string(100 << 20, 'A')
                                        << "\r\nEND:VCARD\r\n";
  const auto err = work.path() / "err";
  const auto before = contentsUnder(data);
  const std::string command = "prlimit --data=" + std::to_string(32 << 20) + " " DOMIRA_BINARY " -d '" + data.string() +
                              "' import vcard '" + card.string() + "' 2>'" + err.string() + "' >/dev/null";
  const int status = std::system(command.c_str());
  std::filesystem::remove(card);
  const std::string said = contentsOf(err);
  EXPECT_EQ(said.find("bad_alloc"), std::string::npos) << said;
  if (said.find("memory") != std::string::npos) {
    EXPECT_EQ(said, "domira: out of memory: stopped, and nothing was changed\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
  EXPECT_EQ(contentsUnder(data), before);
}

// The commands in `data` made read-only by a mount of its own (a namespace of the test's):
// the exit code and what they wrote, each command's output after a line "== N".
struct ReadOnlyRun {
  bool possible = false;  // false where the test may not mount (no privilege)
  std::vector<int> exitCodes;
  std::string out, err;
};

ReadOnlyRun runReadOnly(const std::filesystem::path& data, const std::filesystem::path& work,
                        const std::vector<std::string>& commands) {
  // The script goes into a file of its own, so that no quoting stands between it and sh.
  std::string script = "mount --bind '" + data.string() + "' '" + data.string() + "' && mount -o remount,ro,bind '" +
                       data.string() + "' '" + data.string() + "' || exit 99\n";
  for (const std::string& command : commands)
    script += "echo ==; echo == >&2; DOMIRA_PRINTER= " DOMIRA_BINARY " -d '" + data.string() + "' " + command +
              "\necho \"rc $?\" >> '" + (work / "codes").string() + "'\n";
  std::ofstream(work / "ro.sh") << script;
  const std::string line = "unshare -m sh '" + (work / "ro.sh").string() + "' >'" + (work / "ro.out").string() + "' 2>'" +
                           (work / "ro.err").string() + "'";
  std::filesystem::remove(work / "codes");
  ReadOnlyRun ran;
  const int status = std::system(line.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 99 || !std::filesystem::exists(work / "codes")) return ran;
  ran.possible = true;
  std::ifstream codes(work / "codes");
  for (std::string rc; codes >> rc;) {
    int code;
    codes >> code;
    ran.exitCodes.push_back(code);
  }
  ran.out = contentsOf(work / "ro.out");
  ran.err = contentsOf(work / "ro.err");
  return ran;
}

// Reading commands read a directory they cannot write as they read any other; a backup
// of clean files takes no journal and has nothing to warn of; a repair that could not
// mend anything fails.
TEST_F(OwnFilesTest, AReadOnlyDirectoryIsReadAndNeverRepairedInSilence) {
  const std::string items = domira({"export", "csv", "items"}).out;
  const auto tar = work.path() / "ro.tar", printed = work.path() / "printed";
  // An addition cut short inside its place: a problem for check, nothing the start refuses.
  {
    std::ofstream(data / "ROOMS.DAT", std::ios::binary | std::ios::app) << "HALF";
  }
  const auto before = contentsUnder(data);
  const ReadOnlyRun ran = runReadOnly(data, work.path(),
                                      {"export csv items", "print inventory --printer '" + printed.string() + "'",
                                       "backup '" + tar.string() + "'", "check --repair"});
  if (!ran.possible) GTEST_SKIP() << "no read-only mount here (unshare -m needs privilege)";
  EXPECT_EQ(ran.exitCodes, (std::vector<int>{0, 0, 0, 1})) << ran.err;
  EXPECT_TRUE(ran.out.starts_with("==\n" + items + "==\n==\nbacked up ")) << ran.out;
  EXPECT_NE(ran.out.find("found: ROOMS.DAT"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.err, "==\n==\n==\n==\ndomira: " + data.string() + " cannot be written: nothing repaired\n");
  EXPECT_FALSE(contentsOf(printed).empty());
  EXPECT_EQ(contentsUnder(data), before);
}

// A file whose last run did not end normally: the reading commands say it needs
// recovery, and the backup takes its journal.
TEST_F(OwnFilesTest, AReadOnlyDirectoryThatNeedsRecoverySaysSo) {
  {
    // A copy of the files taken while a run has changed ITEMS.DAT and not yet ended.
    RecordFile file(fileDef(FileId::Items), data);
    file.open();
    file.buffer().clearBlank();
    file.buffer().setText(ITM::ROOM, "HALL");
    file.add();
    for (const char* name : {"ITEMS.DAT", "ITEMS.JNL", "ITEMS.K01"})
      std::filesystem::copy_file(data / name, other / name);
    file.close();
    for (const char* name : {"ITEMS.DAT", "ITEMS.JNL", "ITEMS.K01"})
      std::filesystem::copy_file(other / name, data / name, std::filesystem::copy_options::overwrite_existing);
  }
  const auto tar = work.path() / "ro.tar";
  const auto before = contentsUnder(data);
  const ReadOnlyRun ran = runReadOnly(data, work.path(), {"export csv items", "print inventory", "backup '" + tar.string() + "'"});
  if (!ran.possible) GTEST_SKIP() << "no read-only mount here (unshare -m needs privilege)";
  EXPECT_EQ(ran.exitCodes, (std::vector<int>{1, 1, 0})) << ran.err;
  const std::string recovery = "domira: ITEMS.DAT needs recovery (its last run did not end normally;";
  EXPECT_EQ(ran.err.find(recovery), ran.err.find("==\n") + 3) << ran.err;
  EXPECT_NE(ran.err.find(recovery, ran.err.find(recovery) + 1), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find(data.string() + " cannot be written; backed up as it is, with its journal"), std::string::npos)
      << ran.err;
  EXPECT_EQ(contentsUnder(data), before);
  // Restored, the journal's change is made in the staging folder before the files are
  // checked and moved in.
  TempDirectory restored;
  const Ran restore = runDomira({"-d", restored.path().string(), "restore", tar.string()}, work.path());
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_NE(runDomira({"-d", restored.path().string(), "export", "csv", "items"}, work.path()).out.find("HALL,"),
            std::string::npos);
}

}  // namespace
}  // namespace domira::testing
