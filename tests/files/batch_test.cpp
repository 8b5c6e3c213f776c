// A batch of additions (an import) is all or nothing: killed at any changing call, or cut
// off by a power cut, the next open finds the records from before and either every
// record of the batch or none; once commitBatch said done, every one.
#include <map>

#include "file_fixture.h"

namespace domira::testing {
namespace {

using Model = std::map<std::string, std::string>;  // valuable -> memo

Model modelOf(RecordFile& f) {
  Model m;
  f.setToRecordOrder();
  while (!f.eof()) {
    f.next();
    if (f.errorCode() != 0) return {{"<error>", f.errorText()}};
    m[trimmed(f.buffer().text(VAL::VALUABLE))] = trimmed(f.buffer().memo());
  }
  return m;
}

const Model kBefore = {{"RING", "GOLD"}, {"WATCH", ""}, {"COINS", "ALBUM"}};
const Model kBatch = {{"PEARL", "STRING"}, {"TIARA", ""}, {"BROOCH", "SILVER"}, {"LOCKET", "PHOTO"}};

Model withBatch() {
  Model m = kBefore;
  m.insert(kBatch.begin(), kBatch.end());
  return m;
}

// The seed: the records from before, a deleted place and a freed memo slot among them.
void seed(FileFixture& fx) {
  RecordFile& f = fx.created(FileId::Valuable);
  for (const auto& [name, memo] : kBefore) addValuable(f, name, memo);
  addValuable(f, "VASE", "MING");
  f.remove();
  f.close();
}

// Opens, runs a batch of kBatch and commits it; true when the commit said done.
bool runBatch(FileFixture& fx, FileIo& io) {
  RecordFile& f = fx.fresh(FileId::Valuable, &io);
  f.open();
  if (f.errorCode() != 0) return false;
  f.beginBatch();
  if (f.errorCode() != 0) return false;
  for (const auto& [name, memo] : kBatch) {
    f.clearBlank();
    f.buffer().setText(VAL::VALUABLE, name);
    f.buffer().setMemo(memo);
    f.add();
    if (f.errorCode() != 0) return false;
  }
  f.commitBatch();
  return f.errorCode() == 0;
}

void copyFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& e : std::filesystem::directory_iterator(from))
    std::filesystem::copy_file(e.path(), to / e.path().filename(), std::filesystem::copy_options::overwrite_existing);
}

TEST(Batch, KilledAtAnyCallIsWholeOrAbsentAndWholeOnceCommitted) {
  long calls = 0;
  {
    FaultyFileIo io;
    FileFixture fx;
    seed(fx);
    ASSERT_TRUE(runBatch(fx, io));
    calls = io.changingCalls();
  }
  for (auto fault : {FaultyFileIo::Fault::Killed, FaultyFileIo::Fault::TornKilled})
    for (long call = 1; call <= calls + 1; ++call) {
      SCOPED_TRACE("fault at call " + std::to_string(call));
      FaultyFileIo io;  // outlives the files that use it
      FileFixture fx;
      seed(fx);
      TempDirectory atKill;
      io.strikeAt(call, fault);
      io.onKill([&] { copyFiles(fx.dir.path(), atKill.path()); });
      const bool committed = runBatch(fx, io);
      fx.drop();  // no close: the process is gone
      if (io.struck()) {
        std::filesystem::remove_all(fx.dir.path());
        std::filesystem::create_directory(fx.dir.path());
        copyFiles(atKill.path(), fx.dir.path());
      }
      RecordFile& g = fx.reopened(FileId::Valuable);
      EXPECT_EQ(g.consistencyProblems(), "");
      EXPECT_EQ(g.repairNotice(), "") << "an unfinished batch is an expected state, undone quietly";
      const Model found = modelOf(g);
      if (committed) EXPECT_EQ(found, withBatch());
      else EXPECT_TRUE(found == kBefore || found == withBatch());
      addValuable(g, "NEXT RUN", "FINE");
      EXPECT_EQ(g.consistencyProblems(), "");
    }
}

TEST(Batch, AbandonedOrClosedUncommittedTakesBackEveryRecord) {
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "closed" : "abandoned");
    FileFixture fx;
    seed(fx);
    const auto dataBefore = std::filesystem::file_size(fx.path("VALUABLE.DAT"));
    const auto memoBefore = std::filesystem::file_size(fx.path("VALUABLE.MEM"));
    RecordFile& f = fx.reopened(FileId::Valuable);
    f.beginBatch();
    ASSERT_EQ(f.errorText(), "");
    addValuable(f, "PEARL", "STRING");
    addValuable(f, "TIARA", "CROWN");
    // Within the batch its records are there like any other, and keys still refuse twins.
    EXPECT_EQ(f.records(), 5u);
    addValuable(f, "SCEPTRE", "");
    f.clearBlank();
    f.buffer().setText(VAL::VALUABLE, "RING");
    f.getByKey();
    EXPECT_EQ(f.errorText(), "");
    f.put();  // a batch adds only
    EXPECT_EQ(f.errorCode(), file_error::RecordNotAvailable);
    if (byClose) {
      f.close();
      fx.reopened(FileId::Valuable);
    } else {
      f.abandonBatch();
      EXPECT_EQ(f.errorText(), "");
    }
    RecordFile& g = fx.file();
    EXPECT_EQ(modelOf(g), kBefore);
    EXPECT_EQ(g.consistencyProblems(), "");
    EXPECT_EQ(inKeyOrder(g, VAL::VALUABLE), (std::vector<std::string>{"COINS", "RING", "WATCH"}));
    addValuable(g, "LATER", "KEPT");
    g.close();
    RecordFile& h = fx.reopened(FileId::Valuable);
    EXPECT_EQ(modelOf(h).at("LATER"), "KEPT");
    EXPECT_EQ(h.consistencyProblems(), "");
    // The later addition took the deleted place and the freed slot: the files did not grow.
    EXPECT_EQ(std::filesystem::file_size(fx.path("VALUABLE.DAT")), dataBefore);
    EXPECT_EQ(std::filesystem::file_size(fx.path("VALUABLE.MEM")), memoBefore);
  }
}

// A bulk addition costs one write per record (and one per memo); the header and the
// journal are written a few times for the whole batch.
TEST(Batch, WritesEachRecordOnceAndFlushesAFewTimes) {
  FaultyFileIo io;
  FileFixture fx;
  fx.created(FileId::Items).close();
  RecordFile& f = fx.fresh(FileId::Items, &io);
  f.open();
  f.beginBatch();
  const long before = io.changingCalls();
  constexpr int kRecords = 200;
  for (int i = 0; i < kRecords; ++i) addItem(f, "ITEM " + std::to_string(i), "DEN");
  EXPECT_EQ(io.changingCalls() - before, kRecords);
  f.commitBatch();
  EXPECT_EQ(f.errorText(), "");
  EXPECT_LE(io.changingCalls() - before, kRecords + 4);
  f.close();
  EXPECT_EQ(fx.reopened(FileId::Items).records(), static_cast<uint32_t>(kRecords));
}

}  // namespace
}  // namespace domira::testing
