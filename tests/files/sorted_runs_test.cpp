// The key file rebuilt from runs sorted apart and merged: the same order, the same twin
// refusal and the same failures as one sort in memory, and no scratch file left behind.
#include <algorithm>
#include <random>
#include <set>

#include "file_fixture.h"
#include "files/sorted_runs.h"

namespace domira::testing {
namespace {

std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(SortedRuns, EveryRunLengthGivesTheOneOrderOnEveryPass) {
  std::mt19937 random(7);
  std::vector<uint64_t> values(1000);
  for (auto& v : values) v = random() % 300;  // many equal values, across runs
  std::vector<uint64_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  for (const size_t runLength : {1, 3, 64, 999, 1000, 5000}) {
    TempDirectory dir;
    RealFileIo io;
    SortedRuns<uint64_t> runs(io, dir.path(), values.size(), runLength);
    auto less = [](uint64_t a, uint64_t b) { return a < b; };
    for (uint64_t v : values) *runs.add(less) = v;
    ASSERT_TRUE(runs.finish(less).ok()) << runLength;
    EXPECT_EQ(runs.spilled(), runLength < values.size());
    for (int pass = 0; pass < 2; ++pass) {
      runs.rewind();
      std::vector<uint64_t> got;
      // As the key file's build asks: a few items ahead, then the one at hand.
      for (size_t i = 0; i < values.size(); ++i) {
        if (i + 16 < values.size()) runs.at(i + 16);
        got.push_back(runs.at(i));
      }
      EXPECT_EQ(got, sorted) << "run length " << runLength << ", pass " << pass;
    }
    EXPECT_TRUE(namesIn(dir.path()).empty()) << "the scratch file has no name";
  }
}

TEST(SortedRuns, AScratchFileMadeUnderANameLosesItAtOnce) {
  // Where the file system has no unnamed files.
  TempDirectory dir;
  RealFileIo io;
  const int fd = io.FileIo::openScratch(dir.path());
  ASSERT_GE(fd, 0);
  FileHandle scratch(io, fd);
  EXPECT_TRUE(namesIn(dir.path()).empty());
  ASSERT_EQ(io.write(fd, "runs", 4, 0), 4);
  char back[4];
  ASSERT_EQ(io.read(fd, back, 4, 0), 4);
  EXPECT_EQ(std::string(back, 4), "runs");
}

// States whose key values (name and abbreviation, 20 bytes) agree in their first sixteen
// bytes, so that the merge too must compare entries made again from their records.
std::string stateName(int i) { return "NEW SOUTH REGION" + std::to_string(100 + (i * 37) % 100).substr(1); }

void addStates(RecordFile& f, int count) {
  f.beginBatch();
  for (int i = 0; i < count; ++i) {
    f.clearBlank();
    f.buffer().setText(STA::STATE, stateName(i));
    f.buffer().setText(STA::ABBREV, i % 2 ? "AB" : "CD");
    f.add();
  }
  f.commitBatch();
}

// The key order after a rebuild that sorts `runLength` entries at a time.
std::vector<std::string> rebuiltOrder(FileFixture& fx, size_t runLength, std::string* error) {
  std::filesystem::remove(fx.path("STATE.K01"));
  RecordFile& f = fx.fresh(FileId::State);
  f.setSortRunLength(runLength);
  f.open();
  EXPECT_EQ(f.errorCode(), file_error::RebuildKeys);
  f.build();
  *error = f.errorText();
  if (f.errorCode() != 0) return {};
  std::vector<std::string> order;
  f.setToKeyStart();
  while (!f.eof()) {
    f.next();
    order.push_back(f.buffer().text(STA::STATE) + f.buffer().text(STA::ABBREV) + "@" + std::to_string(f.pointer()));
  }
  f.close();
  return order;
}

TEST(SortedRunsBuild, SeveralRunsMakeTheKeyFileOneRunMakes) {
  FileFixture fx;
  addStates(fx.created(FileId::State), 100);
  ASSERT_EQ(fx.file().errorText(), "");
  fx.file().close();
  std::string oneRunError, error;
  const auto oneRun = rebuiltOrder(fx, kSortRunLength, &oneRunError);
  ASSERT_EQ(oneRunError, "");
  ASSERT_EQ(oneRun.size(), 100u);
  EXPECT_TRUE(std::is_sorted(oneRun.begin(), oneRun.end()));
  const auto before = namesIn(fx.dir.path());
  for (const size_t runLength : {1, 7, 99}) {
    EXPECT_EQ(rebuiltOrder(fx, runLength, &error), oneRun) << runLength;
    EXPECT_EQ(error, "");
    EXPECT_EQ(namesIn(fx.dir.path()), before) << "nothing left beside the files";
  }
}

TEST(SortedRunsBuild, TwinsInDifferentRunsAreRefusedAsInOne) {
  struct Case {
    const char* last;  // the last record's name and abbreviation as stored, 18 + 2 bytes
    bool twin;         // of the first record's ("NEW SOUTH REGION00" CD)
  } cases[] = {
      {"NEW SOUTH REGION00CD", true},
      {"new south region00cd", true},  // the key folds case
      {"NEW SOUTH REGION00CX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    FileFixture fx;
    addStates(fx.created(FileId::State), 60);
    ASSERT_EQ(fx.file().errorText(), "");
    fx.file().close();
    // Written from outside: the two lie far apart in record order, in runs of their own.
    std::vector<uint8_t> b = fileBytes(fx.path("STATE.DAT"));
    std::copy_n(c.last, 20, b.begin() + 170 + 59 * 25 + 5);
    writeFileBytes(fx.path("STATE.DAT"), b);
    for (const size_t runLength : {kSortRunLength, size_t{1}, size_t{8}, size_t{30}}) {
      std::string error;
      const auto order = rebuiltOrder(fx, runLength, &error);
      EXPECT_EQ(error, c.twin ? "CREATES DUPLICATE KEY" : "") << runLength;
      EXPECT_EQ(order.size(), c.twin ? 0u : 60u) << runLength;
    }
  }
}

TEST(SortedRunsBuild, AScratchFileThatCannotBeWrittenFailsTheBuildLeavingNothing) {
  FileFixture fx;
  addStates(fx.created(FileId::State), 50);
  fx.file().close();
  std::filesystem::remove(fx.path("STATE.K01"));
  const auto before = namesIn(fx.dir.path());
  for (const auto fault : {FaultyFileIo::Fault::NoSpace, FaultyFileIo::Fault::ShortWrite}) {
    FaultyFileIo io;
    RecordFile& f = fx.fresh(FileId::State, &io);
    f.setSortRunLength(10);
    f.open();
    ASSERT_EQ(f.errorCode(), file_error::RebuildKeys);
    io.strikeAt(io.changingCalls() + 1, fault);  // the first run's write
    f.build();
    EXPECT_TRUE(io.struck());
    EXPECT_NE(f.errorCode(), 0);
    EXPECT_NE(f.errorText().find("SCRATCH"), std::string::npos) << f.errorText();
    fx.drop();
    EXPECT_EQ(namesIn(fx.dir.path()), before);
  }
  bool rebuilt = false;
  RecordFile& g = fx.reopened(FileId::State, &rebuilt);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(inKeyOrder(g, STA::STATE).size(), 50u);
}

// The real file system, but a scratch file reads back only its first `readsThatWork` times.
class ForgetfulScratch : public RealFileIo {
 public:
  explicit ForgetfulScratch(int readsThatWork) : left_(readsThatWork) {}
  int openScratch(const std::filesystem::path& directory) override { return scratch_ = RealFileIo::openScratch(directory); }
  long read(int fd, void* into, size_t count, uint64_t offset) override {
    if (fd == scratch_ && left_-- <= 0) return -EIO;
    return RealFileIo::read(fd, into, count, offset);
  }

 private:
  int scratch_ = -1, left_;
};

TEST(SortedRunsBuild, ARunThatCannotBeReadBackFailsTheBuildAndTheNextOpenBuildsAgain) {
  for (const int readsThatWork : {0, 1, 4, 7}) {  // five runs: passes of the twin check, then the key file
    SCOPED_TRACE(readsThatWork);
    FileFixture fx;
    addStates(fx.created(FileId::State), 50);
    fx.file().close();
    std::filesystem::remove(fx.path("STATE.K01"));
    ForgetfulScratch io(readsThatWork);
    RecordFile& f = fx.fresh(FileId::State, &io);
    f.setSortRunLength(10);
    f.open();
    f.build();
    EXPECT_EQ(f.errorText(), "INPUT/OUTPUT ERROR - CANNOT READ A SCRATCH FILE FOR THE KEYS");
    fx.drop();
    bool rebuilt = false;
    RecordFile& g = fx.reopened(FileId::State, &rebuilt);
    EXPECT_TRUE(rebuilt) << "no key file is trusted that the failed build made";
    EXPECT_EQ(inKeyOrder(g, STA::STATE).size(), 50u);
  }
}

}  // namespace
}  // namespace domira::testing
