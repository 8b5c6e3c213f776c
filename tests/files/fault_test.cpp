// Faults in every write of ADD, PUT and DELETE in turn: a write that fails with ENOSPC, a
// write cut short, the process killed between two writes, the power lost in the middle
// of a write. After each, the next run must
// find every record saved before (with its memo), the operation in flight done or not
// done, and the three files in agreement.
#include <map>
#include <set>

#include "file_fixture.h"
#include "files/data_file.h"
#include "files/memo_file.h"

namespace domira::testing {
namespace {

using Model = std::map<std::string, std::string>;  // valuable -> memo, and where kept after a "|"

Model modelOf(RecordFile& f) {
  Model m;
  f.setToRecordOrder();
  while (!f.eof()) {
    f.next();
    const std::string location = trimmed(f.buffer().text(VAL::LOCATION));
    m[trimmed(f.buffer().text(VAL::VALUABLE))] = trimmed(f.buffer().memo()) + (location.empty() ? "" : "|" + location);
  }
  return m;
}

// ADD without expecting success.
void tryAdd(RecordFile& f, std::string_view name, std::string_view memo) {
  f.clearBlank();
  f.buffer().setText(VAL::VALUABLE, name);
  f.buffer().setMemo(memo);
  f.add();
}

bool find(RecordFile& f, std::string_view name) {
  f.clearBlank();
  f.buffer().setText(VAL::VALUABLE, name);
  f.getByKey();
  return f.errorCode() == 0;
}

struct Scenario {
  const char* name;
  // Runs the operation, stopping at the first failure.
  std::function<void(RecordFile&)> operation;
  // The states the files may be in afterwards: before, after each step.
  std::vector<Model> states;
};

const Model kSeed = {{"RING", "GOLD"}, {"WATCH", ""}, {"COINS", "ALBUM"}};

Model with(Model m, const std::string& name, const std::string& memo) {
  m[name] = memo;
  return m;
}
Model without(Model m, const std::string& name) {
  m.erase(name);
  return m;
}

std::vector<Scenario> scenarios() {
  return {
      {"add into a deleted place, then at the end",
       [](RecordFile& f) {
         tryAdd(f, "PEARL", "STRING");
         if (f.errorCode() == 0) tryAdd(f, "TIARA", "CROWN");  // a memo slot at the end too
       },
       {kSeed, with(kSeed, "PEARL", "STRING"), with(with(kSeed, "PEARL", "STRING"), "TIARA", "CROWN")}},
      {"put that changes the key and the memo",
       [](RecordFile& f) {
         if (!find(f, "RING")) return;
         f.buffer().setText(VAL::VALUABLE, "RING 2");
         f.buffer().setText(VAL::LOCATION, "BANK VAULT");  // at the far end of the record
         f.buffer().setMemo("SILVER");
         f.put();
       },
       {kSeed, with(without(kSeed, "RING"), "RING 2", "SILVER|BANK VAULT")}},
      {"put that blanks the memo and changes the far end",
       [](RecordFile& f) {
         if (!find(f, "COINS")) return;
         f.buffer().setMemo("");
         f.buffer().setText(VAL::LOCATION, "ATTIC");
         f.put();
       },
       {kSeed, with(kSeed, "COINS", "|ATTIC")}},
      {"put that gives a memo",
       [](RecordFile& f) {
         if (!find(f, "WATCH")) return;
         f.buffer().setMemo("STEEL");
         f.put();
       },
       {kSeed, with(kSeed, "WATCH", "STEEL")}},
      {"delete",
       [](RecordFile& f) {
         if (find(f, "COINS")) f.remove();
       },
       {kSeed, without(kSeed, "COINS")}},
  };
}

class FaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    seed_ = new FileFixture;
    RecordFile& f = seed_->created(FileId::Valuable);
    for (const auto& [name, memo] : kSeed) addValuable(f, name, memo);
    addValuable(f, "VASE", "MING");
    f.remove();  // a deleted place and a freed memo slot for the additions to take
    f.close();
  }
  static void TearDownTestSuite() {
    delete seed_;
    seed_ = nullptr;
  }

  static void copyFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const auto& e : std::filesystem::directory_iterator(from))
      std::filesystem::copy_file(e.path(), to / e.path().filename(), std::filesystem::copy_options::overwrite_existing);
  }
  // A copy of the seed files in a directory of its own.
  static std::unique_ptr<FileFixture> copyOfSeed() {
    auto fx = std::make_unique<FileFixture>();
    copyFiles(seed_->dir.path(), fx->dir.path());
    return fx;
  }

  // How many changing calls the operation makes when nothing goes wrong.
  static long callsOf(const Scenario& s) {
    FaultyFileIo io;  // outlives the files that use it
    auto fx = copyOfSeed();
    RecordFile& f = fx->fresh(FileId::Valuable, &io);
    f.open();
    EXPECT_EQ(f.errorText(), "");
    s.operation(f);
    EXPECT_EQ(f.errorText(), "") << s.name;
    f.close();
    return io.changingCalls();
  }

  // With `keyFileBehind`, the process dies before the key file takes its commits since
  // the last write to the data or memo file.
  static void runWithFault(const Scenario& s, FaultyFileIo::Fault fault, long call, long lastCall,
                           bool keyFileBehind = false) {
    SCOPED_TRACE(std::string(s.name) + ", fault at call " + std::to_string(call));
    FaultyFileIo io;  // outlives the files that use it
    auto fx = copyOfSeed();
    io.strikeAt(call, fault);
    // What the disk holds the moment the process dies, the key file included.
    TempDirectory atKill, keyAtLastWrite;
    const std::string keyFile = "VALUABLE.K01";
    auto keepKeyFile = [&] {
      std::filesystem::copy_file(fx->dir.path() / keyFile, keyAtLastWrite.path() / keyFile,
                                 std::filesystem::copy_options::overwrite_existing);
    };
    io.onKill([&] {
      copyFiles(fx->dir.path(), atKill.path());
      if (keyFileBehind) copyFiles(keyAtLastWrite.path(), atKill.path());
    });
    RecordFile& f = fx->fresh(FileId::Valuable, &io);
    f.open();
    ASSERT_EQ(f.errorText(), "");
    if (keyFileBehind) {
      keepKeyFile();
      io.afterEachChange(keepKeyFile);
    }
    s.operation(f);
    // A fault after the change is complete (such as in freeing the old memo) may leave
    // the operation successful; then all of it must be there after the reopen.
    const bool reportedSuccess = f.errorText().empty();
    // Closing flushes what the run changed: the fault may strike there too.
    const bool struckInClosing = !io.struck();
    if (struckInClosing) f.close();
    if (!io.struck()) {
      // Only a cut write moves on to the next write, which may come after the run.
      EXPECT_TRUE(fault == FaultyFileIo::Fault::ShortWrite || fault == FaultyFileIo::Fault::TornKilled);
      return;
    }
    const bool killed = fault == FaultyFileIo::Fault::Killed || fault == FaultyFileIo::Fault::TornKilled;
    const bool goesOn = !killed && !struckInClosing;
    if (struckInClosing && !killed) {
      fx->drop();
    } else if (goesOn) {
      // The program goes on: a later addition must work and be kept.
      addValuable(f, "LATER", "AFTER THE FAULT");
      f.close();
    } else {
      fx->drop();
      ASSERT_FALSE(std::filesystem::is_empty(atKill.path()));
      std::filesystem::remove_all(fx->dir.path());
      std::filesystem::create_directory(fx->dir.path());
      copyFiles(atKill.path(), fx->dir.path());
    }

    bool rebuilt = false;
    RecordFile& g = fx->reopened(FileId::Valuable, &rebuilt);
    // A key file from before the first change of the run is clean, and rightly so; so is
    // one whose run failed only in flushing the journal's clean mark, written last, or
    // only in the run's first write, which breaks the key file's seal before it changes.
    const bool failedInLastFlush = call == lastCall && !keyFileBehind;
    const bool failedBreakingTheSeal = call == 1;
    if (!keyFileBehind && !failedInLastFlush && !failedBreakingTheSeal) {
      EXPECT_TRUE(rebuilt) << "a key file that may be behind was not rebuilt";
    }
    EXPECT_EQ(g.consistencyProblems(), "");
    Model found = modelOf(g);
    if (goesOn) {
      EXPECT_EQ(found["LATER"], "AFTER THE FAULT");
      found.erase("LATER");
    }
    bool known = false;
    for (const Model& m : s.states) known = known || m == found;
    EXPECT_TRUE(known) << "records lost or mixed up";
    if (reportedSuccess) {
      EXPECT_EQ(found, s.states.back()) << "a failed operation reported success";
    }
    // The reopened files take further changes.
    addValuable(g, "NEXT RUN", "FINE");
    EXPECT_EQ(g.consistencyProblems(), "");
  }

  static FileFixture* seed_;
};

FileFixture* FaultTest::seed_ = nullptr;

TEST_F(FaultTest, EveryWriteFailingWithADiskFull) {
  for (const Scenario& s : scenarios())
    for (long call = 1, calls = callsOf(s); call <= calls; ++call) runWithFault(s, FaultyFileIo::Fault::NoSpace, call, calls);
}

TEST_F(FaultTest, EveryWriteCutShort) {
  for (const Scenario& s : scenarios())
    for (long call = 1, calls = callsOf(s); call <= calls; ++call)
      runWithFault(s, FaultyFileIo::Fault::ShortWrite, call, calls);
}

TEST_F(FaultTest, TheProcessKilledBetweenAnyTwoWrites) {
  for (const Scenario& s : scenarios())
    for (long call = 1, calls = callsOf(s); call <= calls; ++call) runWithFault(s, FaultyFileIo::Fault::Killed, call, calls);
}

TEST_F(FaultTest, TheProcessKilledBeforeTheKeyFileTookTheChange) {
  for (const Scenario& s : scenarios())
    for (long call = 1, calls = callsOf(s); call <= calls; ++call)
      runWithFault(s, FaultyFileIo::Fault::Killed, call, calls, true);
}

TEST_F(FaultTest, ThePowerLostInTheMiddleOfAnyWrite) {
  for (const Scenario& s : scenarios())
    for (long call = 1, calls = callsOf(s); call <= calls; ++call)
      runWithFault(s, FaultyFileIo::Fault::TornKilled, call, calls);
}

// The real file system, remembering what each file held at its last flush: a power cut
// puts every file back to that, dropping each write not flushed since.
class FlushedImages : public RealFileIo {
 public:
  int open(const std::filesystem::path& path, OpenMode mode) override {
    const int fd = RealFileIo::open(path, mode);
    if (fd < 0) return fd;
    paths_[fd] = path;
    if (mode == OpenMode::Fresh) images_[path].clear();
    else if (!images_.count(path)) images_[path] = fileBytes(path);
    return fd;
  }
  int sync(int fd) override {
    const int r = RealFileIo::sync(fd);
    if (r == 0) images_[paths_[fd]] = fileBytes(paths_[fd]);
    return r;
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const int r = RealFileIo::rename(from, to);
    if (r == 0 && images_.count(from)) {
      images_[to] = images_[from];
      images_.erase(from);
      for (auto& [fd, path] : paths_)
        if (path == from) path = to;
    }
    return r;
  }
  void powerCut() {
    for (const auto& [path, bytes] : images_) writeFileBytes(path, bytes);
  }

 private:
  static std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }

  std::map<int, std::filesystem::path> paths_;
  std::map<std::filesystem::path, std::vector<uint8_t>> images_;
};

// Saves flush only their notes in the journal; the data file is written after and flushed
// when the journal is full. A power cut that loses every unflushed write, after one change
// or after enough to fill the journal twice over, loses no change that was saved.
TEST(PowerCut, NoSavedChangeIsLostWithTheWritesNotFlushed) {
  for (int changes : {1, 9, 400}) {
    SCOPED_TRACE(changes);
    FlushedImages io;  // outlives the files that use it
    FileFixture fx;
    RecordFile& f = fx.created(FileId::Items, &io);
    std::set<std::string> model;
    uint32_t added = 0;  // the record added just before
    for (int i = 1; i <= changes; ++i) {
      const std::string name = "ITEM " + std::to_string(i);
      if (i % 5 == 0) {
        // A PUT that changes the key, then a DELETE of the record added before.
        addItem(f, name, "DEN");
        f.buffer().setText(ITM::ITEM, name + " MOVED");
        f.put();
        ASSERT_EQ(f.errorText(), "");
        model.insert(name + " MOVED");
        f.getByNumber(added);
        model.erase(trimmed(f.buffer().text(ITM::ITEM)));
        f.remove();
        ASSERT_EQ(f.errorText(), "");
      } else {
        added = addItem(f, name, "DEN");
        model.insert(name);
      }
    }
    fx.drop();  // the power goes: no close
    io.powerCut();
    bool rebuilt = false;
    RecordFile& g = fx.reopened(FileId::Items, &rebuilt);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(g.consistencyProblems(), "");
    EXPECT_EQ(inKeyOrder(g, ITM::ITEM), std::vector<std::string>(model.begin(), model.end()));
  }
}

// The same with memos, which are flushed as they are written: a memo changed by a PUT
// and one freed by it and taken by a later ADD are each where their record says.
TEST(PowerCut, MemosStayWithTheirRecordsWithTheWritesNotFlushed) {
  FlushedImages io;  // outlives the files that use it
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Valuable, &io);
  Model model;
  for (int i = 1; i <= 60; ++i) {
    const std::string name = "VALUABLE " + std::to_string(i);
    addValuable(f, name, "MEMO " + std::to_string(i));
    model[name] = "MEMO " + std::to_string(i);
    if (i % 3 == 0) {
      f.buffer().setMemo("CHANGED " + std::to_string(i));
      f.put();
      ASSERT_EQ(f.errorText(), "");
      model[name] = "CHANGED " + std::to_string(i);
    }
    if (i % 4 == 0) {
      ASSERT_TRUE(find(f, "VALUABLE " + std::to_string(i - 1)));
      f.remove();
      ASSERT_EQ(f.errorText(), "");
      model.erase("VALUABLE " + std::to_string(i - 1));
    }
  }
  fx.drop();  // the power goes: no close
  io.powerCut();
  RecordFile& g = fx.reopened(FileId::Valuable);
  EXPECT_EQ(g.consistencyProblems(), "");
  EXPECT_EQ(modelOf(g), model);
}

// The invariants the files keep on disk after every single write, read from their bytes:
// the head of the deleted chain is marked deleted, and every slot on the memo free chain
// is marked free (so no slot is both free and a record's memo).
std::string onDiskProblems(const FileFixture& fx) {
  const FileDef& def = fileDef(FileId::Valuable);
  const std::vector<uint8_t> data = fileBytes(fx.path("VALUABLE.DAT"));
  const std::vector<uint8_t> memo = fileBytes(fx.path("VALUABLE.MEM"));
  std::string problems;
  if (const uint32_t head = le32(data, 33); head != 0) {
    const size_t at = static_cast<size_t>(def.firstRecordOffset()) + (head - 1) * static_cast<size_t>(def.storedRecordLength());
    if (at >= data.size() || !(data[at] & kPlaceDeleted)) problems += "the chain head " + std::to_string(head) + " is not marked deleted\n";
  }
  std::set<uint32_t> seen;
  for (uint32_t slot = le32(memo, 2); slot != 0 && seen.insert(slot).second;) {
    const size_t at = kMemoHeaderLength + (slot - 1) * 110;
    if (at + 5 > memo.size() || memo[at] != kSlotFree) {
      problems += "free slot " + std::to_string(slot) + " is not marked free\n";
      break;
    }
    slot = le32(memo, at + 1);
  }
  return problems;
}

// A kill at each write of DELETE, and of an ADD whose memo takes a slot off the free
// chain, leaves those invariants on disk.
TEST(KillInvariants, EveryWriteOfDeleteAndOfAMemoStoreKeepsTheChainsSound) {
  const std::function<void(RecordFile&)> operations[] = {
      [](RecordFile& f) {
        f.clearBlank();
        f.buffer().setText(VAL::VALUABLE, "WATCH");
        f.getByKey();
        f.remove();
      },
      [](RecordFile& f) { tryAdd(f, "COINS", "IN THE FREED SLOT"); },
  };
  for (size_t op = 0; op < std::size(operations); ++op) {
    SCOPED_TRACE(op == 0 ? "DELETE" : "ADD with a memo");
    FileFixture seeded;
    {
      RecordFile& f = seeded.created(FileId::Valuable);
      for (const char* name : {"RING", "WATCH", "VASE", "BOWL"}) addValuable(f, name, std::string("MEMO ") + name);
      f.clearBlank();
      f.buffer().setText(VAL::VALUABLE, "VASE");
      f.getByKey();
      f.remove();  // a deleted place and a free memo slot to begin with
      f.close();
    }
    std::map<std::string, std::vector<uint8_t>> before;
    for (const char* name : {"VALUABLE.DAT", "VALUABLE.MEM", "VALUABLE.K01"}) before[name] = fileBytes(seeded.path(name));
    long writes = 0;
    for (long call = 1; writes == 0 || call <= writes; ++call) {
      SCOPED_TRACE(call);
      FaultyFileIo io;  // outlives the file that uses it
      FileFixture fx;
      for (const auto& [name, bytes] : before) writeFileBytes(fx.path(name), bytes);
      RecordFile& f = fx.fresh(FileId::Valuable, &io);
      f.open();
      ASSERT_EQ(f.errorText(), "");
      const long base = io.changingCalls();
      if (writes == 0) {
        operations[op](f);
        writes = io.changingCalls() - base;
        ASSERT_GT(writes, 0);
        --call;  // now the same again, killed at each write in turn
        continue;
      }
      io.strikeAt(base + call, FaultyFileIo::Fault::Killed);
      operations[op](f);
      fx.drop();
      EXPECT_EQ(onDiskProblems(fx), "");
    }
  }
}

// A PUT that leaves the memo as it was keeps the record's memo slot: no new slot, none freed.
TEST(MemoSlots, AChangeThatLeavesTheMemoAloneKeepsItsSlot) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Valuable);
  addValuable(f, "RING", "GOLD");
  addValuable(f, "WATCH", "STEEL");
  const std::vector<uint8_t> memo = fileBytes(fx.path("VALUABLE.MEM"));
  const FileDef& def = fileDef(FileId::Valuable);
  const auto linkOf = [&](uint32_t record) {
    return le32(fileBytes(fx.path("VALUABLE.DAT")), static_cast<size_t>(def.firstRecordOffset()) + (record - 1) * static_cast<size_t>(def.storedRecordLength()) + 1);
  };
  const uint32_t slot = linkOf(1);
  f.getByNumber(1);
  f.buffer().setText(VAL::LOCATION, "SAFE");
  f.put();
  ASSERT_EQ(f.errorText(), "");
  f.close();
  EXPECT_EQ(linkOf(1), slot);
  EXPECT_EQ(fileBytes(fx.path("VALUABLE.MEM")), memo);  // no slot freed or taken
}

// The real file system, whose reads fail past an offset as a bad sector would.
class FailingReadsIo : public RealFileIo {
 public:
  uint64_t failFrom = UINT64_MAX;
  const uint8_t* view(int, uint64_t) override { return nullptr; }  // every byte through read()
  long read(int fd, void* into, size_t count, uint64_t offset) override {
    if (offset + count > failFrom) return -EIO;
    return RealFileIo::read(fd, into, count, offset);
  }
};

// A read that fails in the middle of a pass in record order is said as the I/O error it
// is, in either direction, and never ends the pass as if the file ended there.
TEST(ReadFaults, AFailedReadInRecordOrderIsAnInputOutputError) {
  FailingReadsIo io;  // outlives the file that uses it
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  f.setSyncWrites(false);
  for (int i = 0; i < 3000; ++i) addItem(f, "ITEM " + std::to_string(i), "DEN");
  f.close();
  RecordFile& g = fx.fresh(FileId::Items, &io);
  g.open();
  ASSERT_EQ(g.errorText(), "");
  io.failFrom = fileBytes(fx.path("ITEMS.DAT")).size() / 2;
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    forward ? g.setToRecordOrder() : (g.setToRecordOrder(), g.getByNumber(3000));
    const std::vector<std::string> read = readAll(g, ITM::ITEM, forward);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back(), "<error INPUT/OUTPUT ERROR - CANNOT READ THE DATA FILE>");
  }
}

// The real file system, on which the key file takes no byte: the disk is full for it.
class KeyFileRefusedIo : public RealFileIo {
 public:
  int open(const std::filesystem::path& path, OpenMode mode) override {
    const int fd = RealFileIo::open(path, mode);
    if (fd >= 0 && path.extension() == ".K01") keyFile_ = fd;
    return fd;
  }
  int close(int fd) override {
    if (fd == keyFile_) keyFile_ = -1;
    return RealFileIo::close(fd);
  }
  long write(int fd, const void* from, size_t count, uint64_t offset) override {
    return fd == keyFile_ ? -ENOSPC : RealFileIo::write(fd, from, count, offset);
  }

 private:
  int keyFile_ = -1;
};

// The key file's seal is broken through the file layer before the first change of a run:
// a disk that will not take it refuses the change, says why, and changes no record.
TEST(SealFaults, ASealThatCannotBeBrokenRefusesTheChangeWithItsCause) {
  KeyFileRefusedIo io;  // outlives the file that uses it
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  addItem(f, "LAMP", "DEN");
  f.close();
  RecordFile& g = fx.fresh(FileId::Items, &io);
  g.open();
  ASSERT_EQ(g.errorText(), "");
  g.clearBlank();
  g.buffer().setText(ITM::ITEM, "CHAIR");
  g.buffer().setText(ITM::ROOM, "DEN");
  g.add();
  EXPECT_EQ(g.errorText(), "NO SPACE LEFT ON DEVICE - CANNOT WRITE THE KEY FILE");
  g.close();
  bool rebuilt = false;
  RecordFile& h = fx.reopened(FileId::Items, &rebuilt);
  EXPECT_FALSE(rebuilt);  // the seal stands: the key file was never changed
  EXPECT_EQ(readAll(h, ITM::ITEM, true), std::vector<std::string>{"LAMP"});
}

TEST(CreateFaults, AnInterruptedCreateIsFinishedByTheNextStart) {
  long calls = 0;
  {
    FaultyFileIo io;
    FileFixture fx;
    fx.created(FileId::Address, &io);
    calls = io.changingCalls();
  }
  for (long call = 1; call <= calls; ++call) {
    SCOPED_TRACE(call);
    FaultyFileIo io;
    FileFixture fx;
    io.strikeAt(call, FaultyFileIo::Fault::Killed);
    RecordFile& f = fx.fresh(FileId::Address, &io);
    f.create();
    EXPECT_NE(f.errorText(), "");
    fx.drop();
    RecordFile& g = fx.fresh(FileId::Address);
    g.open();
    if (g.errorCode() == file_error::FileNotFound) g.create();
    if (g.errorCode() == file_error::RebuildKeys) g.build();  // killed before the key file took the new file's state
    EXPECT_EQ(g.errorText(), "");
  }
}

}  // namespace
}  // namespace domira::testing
