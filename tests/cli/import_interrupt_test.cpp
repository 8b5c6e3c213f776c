// An import is one transaction: a signal that asks the program to stop (Ctrl-C, SIGTERM,
// the terminal closed) or a full disk ends it cleanly with nothing added, the data and memo
// files byte for byte as they were and the directory checking clean; a SIGKILL part-way
// leaves nothing once the next command has opened the file. (The journal keeps the run's
// new number and its marks, and the key file may have grown: neither holds a record.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <map>
#include <thread>

#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

// Enough rows that the import is still adding when the signal comes.
constexpr long kRows = 300000;

class ImportInterruptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    input_ = new TempDirectory;
    std::ofstream csv(input_->path() / "items.csv", std::ios::binary);
    csv << "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\n";
    char row[96];
    for (long i = 0; i < kRows; ++i) {
      const long n = (i * 7919) % kRows;  // out of key order
      std::snprintf(row, sizeof row, "ROOM %ld,ITEM %09ld,%ld,MODEL,SERIAL-%010ld,1989-12\r\n", n % 7, n, n % 1000, n);
      csv << row;
    }
  }
  static void TearDownTestSuite() {
    delete input_;
    input_ = nullptr;
  }

  void SetUp() override {
    addRecords(data.path(), FileId::Items, {[](RecordBuffer& r) {
                 r.setText(ITM::ROOM, "DEN");
                 r.setText(ITM::ITEM, "LAMP");
               }});
  }

  std::vector<std::string> importArguments() const {
    return {"-d", data.path(), "import", "csv", "items", (input_->path() / "items.csv").string()};
  }

  // Starts the import and waits until it is adding (the data file has grown), then
  // sends `signal`; false when the import ended before that.
  bool interruptWhileAdding(RunningDomira& run, int signal) const {
    const auto dataFile = data.path() / "ITEMS.DAT";
    const auto before = std::filesystem::file_size(dataFile);
    while (std::filesystem::file_size(dataFile) < before + 64 * 1024) {
      if (run.ended()) return false;
      std::this_thread::yield();
    }
    return kill(run.pid(), signal) == 0;
  }

  std::string exported() const {
    const Ran ran = runDomira({"-d", data.path(), "export", "csv", "items"}, work.path());
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    return ran.out;
  }

  static TempDirectory* input_;
  TempDirectory work;
  TempDirectory data;
};

TempDirectory* ImportInterruptTest::input_ = nullptr;

// The files that hold the records: every data and memo file, byte for byte.
std::map<std::string, std::string> records(const std::filesystem::path& directory) {
  std::map<std::string, std::string> files = contentsUnder(directory);
  std::erase_if(files, [](const auto& file) { return !file.first.ends_with(".DAT") && !file.first.ends_with(".MEM"); });
  return files;
}

void expectChecksClean(const std::filesystem::path& directory, const std::filesystem::path& work) {
  const Ran check = runDomira({"-d", directory, "check"}, work);
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST_F(ImportInterruptTest, ASignalToStopEndsItWithNothingAddedAndEveryFileAsItWas) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const auto before = records(data.path());
    RunningDomira run(importArguments(), work.path());
    ASSERT_TRUE(interruptWhileAdding(run, signal)) << "the import ended before it was interrupted";
    const Ran ran = run.wait();
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "domira: interrupted: nothing was added\n");
    EXPECT_EQ(records(data.path()), before);
    expectChecksClean(data.path(), work.path());
  }
}

TEST_F(ImportInterruptTest, AKillPartWayLeavesNothingOnceTheFileIsOpenedAgain) {
  const std::string before = exported();
  RunningDomira run(importArguments(), work.path());
  ASSERT_TRUE(interruptWhileAdding(run, SIGKILL));
  EXPECT_EQ(run.wait().exitCode, -1);
  EXPECT_EQ(exported(), before);
  expectChecksClean(data.path(), work.path());
}

// A data file that cannot grow past a size (as on a full disk): the import fails
// part-way and takes back what it added, leaving every file as it was.
TEST_F(ImportInterruptTest, AFileThatCannotGrowPartWayLeavesEveryFileAsItWas) {
  const auto before = records(data.path());
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // The limit and the ignored SIGXFSZ go to the program started under them.
  const rlimit small{4 * 1024 * 1024, old.rlim_max};
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  Ran ran = runDomira(importArguments(), work.path());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_TRUE(ran.err.starts_with("domira: cannot add to ITEMS.DAT (line ")) << ran.err;
  EXPECT_TRUE(ran.err.ends_with("; nothing was added\n")) << ran.err;
  EXPECT_EQ(records(data.path()), before);
  expectChecksClean(data.path(), work.path());
}

// A directory a killed run left to mend: a dry run, a refused import and an import alike
// say so and change no file; once it is mended the import goes ahead.
TEST_F(ImportInterruptTest, NothingIsChangedWhereARunLeftSomethingToMend) {
  RunningDomira run(importArguments(), work.path());
  ASSERT_TRUE(interruptWhileAdding(run, SIGKILL));
  run.wait();
  const auto before = contentsUnder(data.path());
  std::ofstream(work.path() / "one.csv") << "ROOM,ITEM\r\nDEN,DESK\r\n";
  std::ofstream(work.path() / "bad.csv") << "ROOM,ITEM\r\n,DESK\r\n";
  for (const std::vector<std::string>& tail : std::vector<std::vector<std::string>>{
           {"one.csv", "--dry-run"}, {"bad.csv"}, {"one.csv"}}) {
    std::vector<std::string> arguments{"-d", data.path(), "import", "csv", "items"};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    SCOPED_TRACE(tail.front());
    const Ran ran = runDomira(arguments, work.path());
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "domira: ITEMS.DAT must be mended first: the last run that changed it did not end normally; the "
                       "next start of domira, or domira check --repair, mends it (nothing was changed)\n");
    EXPECT_EQ(contentsUnder(data.path()), before);
  }
  ASSERT_EQ(runDomira({"-d", data.path(), "check", "--repair"}, work.path()).exitCode, 0);
  EXPECT_EQ(runDomira({"-d", data.path(), "import", "csv", "items", "one.csv"}, work.path()).out,
            "added 1 record to items (ITEMS.DAT)\n");
  // A key file to be rebuilt is mended by a start too, not by a dry run.
  std::filesystem::remove(data.path() / "ITEMS.K01");
  const auto withoutKeys = contentsUnder(data.path());
  const Ran dry = runDomira({"-d", data.path(), "import", "csv", "items", "one.csv", "--dry-run"}, work.path());
  EXPECT_NE(dry.err.find("ITEMS.DAT must be mended first: its key file must be rebuilt"), std::string::npos) << dry.err;
  EXPECT_EQ(contentsUnder(data.path()), withoutKeys);
}

}  // namespace
}  // namespace domira::testing
