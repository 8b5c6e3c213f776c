// `domira check` and `domira check --repair` through the real program: what they print,
// their exit codes, and the files they change or leave alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cli/run_domira.h"
#include "data/layouts.h"
#include "files/directory_lock.h"
#include "files/record_file.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

// Runs the real program on a temporary data directory and compares its exit code, its two output
// streams and the contents of ITEMS.DAT with what is expected. Each test fills the directory
// through seedItems, then damages the file or locks the directory to see how the program answers.
// The steps of the first test build on one another: the repair needs the cut file, and the last
// check needs the repaired one.
std::string lastLine(const std::string& text) {
  const size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  // For "a\nbc\n" end is 4, the newline before it is at 1, and two characters from 2 give "bc".
  // Without an earlier newline rfind gives npos, npos + 1 wraps to 0, and the whole text is the
  // line.
  return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
}

// Three items in ITEMS.DAT (the others not made yet).
void seedItems(const std::filesystem::path& directory) {
  RecordFile items(fileDef(FileId::Items), directory);
  items.open();
  items.create();
  for (const char* name : {"LAMP", "CHAIR", "BED"}) {
    items.clearBlank();
    items.buffer().setText(ITM::ITEM, name);
    items.buffer().setText(ITM::ROOM, "DEN");
    items.add();
  }
  ASSERT_EQ(items.errorText(), "");
  items.close();
}

TEST(CheckCommand, ReportsDamageRepairsItAndIsCleanAfter) {
  TempDirectory dir;
  const std::string d = dir.path().string();
  seedItems(dir.path());

  Ran ran = runDomira({"-d", d, "check"}, dir.path());
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.out, "checked 1 file, 3 records (7 not made yet): no problems\n");
  EXPECT_EQ(ran.err, "");

  const std::filesystem::path items = dir.path() / "ITEMS.DAT";
  // Cutting 30 bytes leaves 74 of the third record, so a record place is 104 bytes and the first
  // two records stay whole.
  std::filesystem::resize_file(items, std::filesystem::file_size(items) - 30);
  const std::string damaged = contentsOf(items);
  ran = runDomira({"-d", d, "check"}, dir.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.out.find("ITEMS.DAT: cut short: the header counts 3 record places, the file holds 2 and 74 bytes "
                         "of the next\n"),
            std::string::npos)
      << ran.out;
  // The 7 stays while the records fall from 3 to 2, because it counts files and not records.
  EXPECT_TRUE(lastLine(ran.out).starts_with("checked 1 file, 2 records (7 not made yet): ")) << ran.out;
  // Without --repair the command must only report, so the damaged bytes have to be the same
  // afterwards.
  EXPECT_EQ(contentsOf(items), damaged);

  ran = runDomira({"-d", d, "check", "--repair"}, dir.path());
  EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  EXPECT_NE(ran.out.find("found: ITEMS.DAT: cut short: "), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("done: ITEMS.DAT: the original is kept as ITEMS.DAT.damaged-"), std::string::npos) << ran.out;
  EXPECT_EQ(lastLine(ran.out), "checked 1 file, 2 records (7 not made yet): no problems");
  EXPECT_EQ(ran.err, "");

  ran = runDomira({"-d", d, "check"}, dir.path());
  EXPECT_EQ(ran.exitCode, 0) << ran.out;
}

TEST(CheckCommand, ARepairThatCannotMendEverythingFails) {
  TempDirectory dir;
  seedItems(dir.path());
  {
    // Opening with in as well as out keeps the old contents; out alone would empty the file. The
    // block closes the stream, so the two bytes are on file before the program starts.
    std::fstream f(dir.path() / "ITEMS.DAT", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(0);
    f.write("XX", 2);  // not a data file of this program
  }
  const Ran ran = runDomira({"-d", dir.path().string(), "check", "--repair"}, dir.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.out.find("left: ITEMS.DAT: not a data file of this program\n"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.err, "domira: the repair could not mend every problem (the lines marked left:)\n");
}

TEST(CheckCommand, IsRefusedWhileAnotherCopyHoldsTheDirectory) {
  TempDirectory dir;
  seedItems(dir.path());
  DirectoryLock held;
  ASSERT_TRUE(held.take(dir.path()).ok());
  for (const char* repair : {"", "--repair"}) {
    std::vector<std::string> arguments{"-d", dir.path().string(), "check"};
    if (*repair) arguments.push_back(repair);
    const Ran ran = runDomira(arguments, dir.path());
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "domira: the data directory " + dir.path().string() +
                           " is in use by another copy of the program\n");
  }
}

}  // namespace
}  // namespace domira::testing
