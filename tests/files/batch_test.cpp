// A batch of additions (an import) is all or nothing: killed at any changing call, or cut
// off by a power cut, the next open finds the records from before and either every
// record of the batch or none; once commitBatch said done, every one. Its key entries go
// in at the commit, one by one when they are few beside the file's, else by building the
// key file anew: each case runs over a file small and large enough for each way.
#include <algorithm>
#include <map>

#include "file_fixture.h"
#include "files/write_whole.h"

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

// The records before the batch: kBefore and as many more.
Model before(int more) {
  Model m = kBefore;
  for (int i = 0; i < more; ++i) m["SPOON " + std::to_string(i)] = "";
  return m;
}

Model withBatch(int more) {
  Model m = before(more);
  m.insert(kBatch.begin(), kBatch.end());
  return m;
}

// The key entries of kBatch go in one by one beside this many records (and beside
// kBefore alone, by building the key file anew).
constexpr int kManyBefore = 40;

// The seed: the records from before, a deleted place and a freed memo slot among them.
void seed(FileFixture& fx, int more = 0) {
  RecordFile& f = fx.created(FileId::Valuable);
  for (const auto& [name, memo] : before(more)) addValuable(f, name, memo);
  addValuable(f, "VASE", "MING");
  f.remove();
  f.close();
}

std::vector<std::string> namesOf(const Model& m) {
  std::vector<std::string> names;
  for (const auto& [name, memo] : m) names.push_back(name);
  return names;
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

// How many changing calls a batch of kBatch makes beside `more` records, none failing.
long callsOfTheBatch(int more) {
  FaultyFileIo io;
  FileFixture fx;
  seed(fx, more);
  EXPECT_TRUE(runBatch(fx, io));
  return io.changingCalls();
}

TEST(Batch, KilledAtAnyCallIsWholeOrAbsentAndWholeOnceCommitted) {
  for (const int more : {0, kManyBefore}) {
    const long calls = callsOfTheBatch(more);
    for (auto fault : {FaultyFileIo::Fault::Killed, FaultyFileIo::Fault::TornKilled})
      for (long call = 1; call <= calls + 1; ++call) {
        SCOPED_TRACE("fault at call " + std::to_string(call) + " beside " + std::to_string(more) + " more");
        FaultyFileIo io;  // outlives the files that use it
        FileFixture fx;
        seed(fx, more);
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
        if (committed) EXPECT_EQ(found, withBatch(more));
        else EXPECT_TRUE(found == before(more) || found == withBatch(more));
        addValuable(g, "NEXT RUN", "FINE");
        EXPECT_EQ(g.consistencyProblems(), "");
      }
  }
}

// A failure at any call of a batch (a full disk) leaves it to be taken back in the same
// run: the key order then lists exactly the records from before, even where the commit
// had built the key file anew before its commit mark failed.
TEST(Batch, AFailureAtAnyCallIsTakenBackInTheSameRunKeysAndAll) {
  for (const int more : {0, kManyBefore}) {
    const long calls = callsOfTheBatch(more);
    for (long call = 1; call <= calls; ++call) {
      SCOPED_TRACE("no space at call " + std::to_string(call) + " beside " + std::to_string(more) + " more");
      FaultyFileIo io;
      FileFixture fx;
      seed(fx, more);
      io.strikeAt(call, FaultyFileIo::Fault::NoSpace);
      const bool committed = runBatch(fx, io);
      RecordFile& f = fx.file();
      if (!committed) f.abandonBatch();
      if (f.errorCode() != 0) continue;  // refused for this run: the next start mends it
      const Model expected = committed ? withBatch(more) : before(more);
      EXPECT_EQ(inKeyOrder(f, VAL::VALUABLE), namesOf(expected));
      EXPECT_EQ(modelOf(f), expected);
      EXPECT_EQ(f.consistencyProblems(), "");
    }
  }
}

// Where a key refuses a value given twice (the states), a batch refuses one that a record
// holds already at the addition, and one given twice within it at the commit, which then
// does not happen.
TEST(Batch, AKeyValueGivenTwiceWithinTheBatchIsRefusedAtTheCommit) {
  const auto addState = [](RecordFile& f, std::string_view name) {
    f.clearBlank();
    f.buffer().setText(STA::STATE, name);
    f.buffer().setText(STA::ABBREV, name.substr(0, 2));
    f.add();
    return f.errorCode();
  };
  for (const int more : {0, kManyBefore}) {
    SCOPED_TRACE(std::to_string(more) + " more");
    FileFixture fx;
    RecordFile& f = fx.created(FileId::State);
    std::vector<std::string> before = {"IOWA", "OHIO"};
    for (int i = 0; i < more; ++i) before.push_back("STATE " + std::to_string(i));
    for (const std::string& name : before) ASSERT_EQ(addState(f, name), 0);
    std::sort(before.begin(), before.end());
    f.beginBatch();
    EXPECT_EQ(addState(f, "IOWA"), file_error::DuplicateKey);
    EXPECT_EQ(addState(f, "UTAH"), 0);
    EXPECT_EQ(addState(f, "MAINE"), 0);
    EXPECT_EQ(addState(f, "UTAH"), 0);
    f.commitBatch();
    EXPECT_EQ(f.errorCode(), file_error::DuplicateKey);
    f.abandonBatch();
    EXPECT_EQ(f.errorText(), "");
    EXPECT_EQ(inKeyOrder(f, STA::STATE), before);
    EXPECT_EQ(f.consistencyProblems(), "");
    f.close();
    EXPECT_EQ(inKeyOrder(fx.reopened(FileId::State), STA::STATE), before);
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
    // Within the batch its records are counted, and the records from before found by key.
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

// A bulk addition gathers its records into large writes; the header and the journal are
// written a few times for the whole batch.
TEST(Batch, GathersItsRecordsIntoLargeWritesAndFlushesAFewTimes) {
  for (const int records : {200, 30000}) {
    SCOPED_TRACE(records);
    FaultyFileIo io;
    FileFixture fx;
    fx.created(FileId::Items).close();
    RecordFile& f = fx.fresh(FileId::Items, &io);
    f.open();
    f.setSyncWrites(false);
    f.beginBatch();
    const long before = io.changingCalls();
    for (int i = 0; i < records; ++i) addItem(f, "ITEM " + std::to_string(i), "DEN");
    const long writes = static_cast<long>(records * fileDef(FileId::Items).storedRecordLength() / WriteBehind::kBytes);
    EXPECT_EQ(io.changingCalls() - before, writes);
    f.commitBatch();
    EXPECT_EQ(f.errorText(), "");
    EXPECT_LE(io.changingCalls() - before, writes + 8);
    f.close();
    EXPECT_EQ(fx.reopened(FileId::Items).records(), static_cast<uint32_t>(records));
  }
}

}  // namespace
}  // namespace domira::testing
