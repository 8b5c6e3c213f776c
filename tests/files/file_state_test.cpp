// The five states of a record file (record_file.h) seen from outside: what each lets a
// caller do, each move of the list made through the public calls, and the journal on the
// disk saying "in use" exactly while a run is changing the file.
#include <functional>

#include "file_fixture.h"
#include "files/change_journal.h"

namespace domira::testing {
namespace {

constexpr int kRefused = file_error::RecordNotAvailable;

// ROOMS with two rooms, closed cleanly.
void seed(FileFixture& fx) {
  RecordFile& f = fx.created(FileId::Rooms);
  for (const char* room : {"DEN", "HALL"}) {
    f.clearBlank();
    f.buffer().setText(ROM::ROOM, room);
    f.add();
    ASSERT_EQ(f.errorText(), "");
  }
  f.close();
}

ChangeJournal::State journalOnDisk(const FileFixture& fx) {
  RealFileIo io;
  ChangeJournal journal(io);
  ChangeJournal::State state = ChangeJournal::State::Missing;
  EXPECT_TRUE(journal.open(fx.path("ROOMS.JNL"), state).ok());
  return state;
}

void setRoom(RecordFile& f, const char* room) {
  f.clearBlank();
  f.buffer().setText(ROM::ROOM, room);
}

// Brings a fresh file object over the seed into a state, with record 1 current where
// the state lets a record be read.
const std::vector<std::pair<const char*, std::function<void(FileFixture&)>>> kStates = {
    {"Closed", [](FileFixture& fx) { fx.fresh(FileId::Rooms); }},
    {"Refused",
     [](FileFixture& fx) {
       std::filesystem::remove(fx.path("ROOMS.K01"));
       RecordFile& f = fx.fresh(FileId::Rooms);
       f.open();
       EXPECT_EQ(f.errorCode(), file_error::RebuildKeys);
     }},
    {"Ready",
     [](FileFixture& fx) {
       RecordFile& f = fx.fresh(FileId::Rooms);
       f.open();
       f.getByNumber(1);
       EXPECT_EQ(f.errorText(), "");
     }},
    {"Changing",
     [](FileFixture& fx) {
       RecordFile& f = fx.fresh(FileId::Rooms);
       f.open();
       f.getByNumber(1);
       f.put();
       EXPECT_EQ(f.errorText(), "");
     }},
    {"Batch",
     [](FileFixture& fx) {
       RecordFile& f = fx.fresh(FileId::Rooms);
       f.open();
       f.getByNumber(1);
       f.beginBatch();
       EXPECT_EQ(f.errorText(), "");
     }},
};

// Each call, made first in each state: the error it gives (0 done, 33 refused).
TEST(FileStates, EachStateTakesOnlyTheCallsItAllows) {
  struct Call {
    const char* name;
    std::function<void(RecordFile&)> make;
    int closed, refused, ready, changing, batch;
  };
  const std::vector<Call> calls = {
      {"next", [](RecordFile& f) { f.next(); }, kRefused, kRefused, 0, 0, 0},
      {"skip", [](RecordFile& f) { f.skip(1); }, kRefused, kRefused, 0, 0, 0},
      {"getByKey", [](RecordFile& f) { setRoom(f, "HALL"), f.getByKey(); }, kRefused, kRefused, 0, 0, 0},
      {"getByNumber", [](RecordFile& f) { f.getByNumber(2); }, kRefused, kRefused, 0, 0, 0},
      {"add", [](RecordFile& f) { setRoom(f, "ATTIC"), f.add(); }, kRefused, kRefused, 0, 0, 0},
      // A batch only adds.
      {"put", [](RecordFile& f) { f.put(); }, kRefused, kRefused, 0, 0, kRefused},
      {"remove", [](RecordFile& f) { f.remove(); }, kRefused, kRefused, 0, 0, kRefused},
      {"beginBatch", [](RecordFile& f) { f.beginBatch(); }, kRefused, kRefused, 0, 0, kRefused},
      {"commitBatch", [](RecordFile& f) { f.commitBatch(); }, kRefused, kRefused, kRefused, kRefused, 0},
      // Nothing to take back is not a fault.
      {"abandonBatch", [](RecordFile& f) { f.abandonBatch(); }, 0, 0, 0, 0, 0},
  };
  for (size_t s = 0; s < kStates.size(); ++s) {
    for (const Call& call : calls) {
      SCOPED_TRACE(std::string(kStates[s].first) + ", " + call.name);
      FileFixture fx;
      seed(fx);
      kStates[s].second(fx);
      RecordFile& f = fx.file();
      call.make(f);
      const int expected[] = {call.closed, call.refused, call.ready, call.changing, call.batch};
      EXPECT_EQ(f.errorCode(), expected[s]) << f.errorText();
    }
  }
}

// The moves of the list, one after another in one run, and the journal on the disk at
// each: "in use" from the first change to the close, clean otherwise.
TEST(FileStates, EveryMoveOfTheListIsMadeThroughThePublicCalls) {
  FileFixture fx;
  seed(fx);
  using J = ChangeJournal::State;
  RecordFile& f = fx.fresh(FileId::Rooms);

  f.open();  // Closed -> Ready
  ASSERT_EQ(f.errorText(), "");
  EXPECT_EQ(inKeyOrder(f, ROM::ROOM), (std::vector<std::string>{"DEN", "HALL"}));
  EXPECT_EQ(journalOnDisk(fx), J::Clean) << "reading is no change";

  setRoom(f, "ATTIC");
  f.add();  // Ready -> Changing
  ASSERT_EQ(f.errorText(), "");
  EXPECT_EQ(journalOnDisk(fx), J::InUse);

  f.beginBatch();  // Changing -> Batch
  ASSERT_EQ(f.errorText(), "");
  EXPECT_TRUE(f.inBatch());
  setRoom(f, "CELLAR");
  f.add();
  f.commitBatch();  // Batch -> Ready: many beside the file's records, the key file built anew
  ASSERT_EQ(f.errorText(), "");
  EXPECT_FALSE(f.inBatch());
  EXPECT_EQ(journalOnDisk(fx), J::Clean);
  f.getByNumber(4);
  f.put();  // changes are taken again
  EXPECT_EQ(f.errorText(), "");

  f.beginBatch();
  setRoom(f, "GARAGE");
  f.add();
  f.abandonBatch();  // Batch -> Changing
  ASSERT_EQ(f.errorText(), "");
  EXPECT_FALSE(f.inBatch());
  EXPECT_EQ(inKeyOrder(f, ROM::ROOM), (std::vector<std::string>{"ATTIC", "CELLAR", "DEN", "HALL"}));
  EXPECT_EQ(journalOnDisk(fx), J::InUse);

  f.close();  // Changing -> Closed
  EXPECT_EQ(journalOnDisk(fx), J::Clean);
  f.next();
  EXPECT_EQ(f.errorCode(), kRefused);

  std::filesystem::remove(fx.path("ROOMS.K01"));
  f.open();  // Closed -> Refused
  EXPECT_EQ(f.errorCode(), file_error::RebuildKeys);
  f.build();  // Refused -> Ready
  ASSERT_EQ(f.errorText(), "");
  EXPECT_EQ(inKeyOrder(f, ROM::ROOM), (std::vector<std::string>{"ATTIC", "CELLAR", "DEN", "HALL"}));
  EXPECT_EQ(journalOnDisk(fx), J::Clean) << "a BUILD is no change of the records";

  f.close();  // Ready -> Closed
  RecordFile& g = fx.fresh(FileId::Rooms);
  g.open();
  EXPECT_EQ(g.errorText(), "") << "a close from Ready leaves the key file trusted";

  std::filesystem::remove_all(fx.dir.path());
  std::filesystem::create_directory(fx.dir.path());
  RecordFile& h = fx.fresh(FileId::Rooms);
  h.create();  // Closed -> Ready
  ASSERT_EQ(h.errorText(), "");
  EXPECT_EQ(journalOnDisk(fx), J::Clean);
  setRoom(h, "DEN");
  h.add();
  EXPECT_EQ(h.errorText(), "");
}

// Each state ends with close(), and the next run opens the file as the close left it:
// trusted after a clean run, the batch under way taken back.
TEST(FileStates, EveryStateCloses) {
  for (const auto& [name, bringInto] : kStates) {
    SCOPED_TRACE(name);
    FileFixture fx;
    seed(fx);
    bringInto(fx);
    RecordFile& f = fx.file();
    if (f.inBatch()) setRoom(f, "ATTIC"), f.add();
    f.close();
    f.next();
    EXPECT_EQ(f.errorCode(), kRefused);
    RecordFile& next = fx.fresh(FileId::Rooms);
    next.open();
    // A refused file was never rebuilt: it still asks for BUILD.
    EXPECT_EQ(next.errorCode(), std::string(name) == "Refused" ? file_error::RebuildKeys : 0) << next.errorText();
    if (next.errorCode() == file_error::RebuildKeys) next.build();
    EXPECT_EQ(inKeyOrder(next, ROM::ROOM), (std::vector<std::string>{"DEN", "HALL"}));
  }
}

// A data file cut short from outside while open leaves the key file naming records that
// are gone: the run refuses every further call but BUILD, and its close leaves the journal
// in use, so that the next start rebuilds the key file, from a batch as from a change.
TEST(FileStates, AFileCutWhileOpenIsRefusedForTheRestOfTheRunAndRebuiltAtTheNextStart) {
  for (const bool inBatch : {false, true}) {
    SCOPED_TRACE(inBatch ? "in a batch" : "changing");
    FileFixture fx;
    seed(fx);
    RecordFile& f = fx.fresh(FileId::Rooms);
    f.open();
    setRoom(f, "ATTIC");
    f.add();
    if (inBatch) f.beginBatch(), setRoom(f, "CELLAR"), f.add();
    ASSERT_EQ(f.errorText(), "");
    const auto size = std::filesystem::file_size(fx.path("ROOMS.DAT"));
    std::filesystem::resize_file(fx.path("ROOMS.DAT"), size - 30);

    // A change finds the cut at once; a batch, which looks only when it writes, at the
    // latest when it commits.
    setRoom(f, "LOFT");
    f.add();
    if (inBatch && f.errorCode() == 0) f.commitBatch();
    EXPECT_EQ(f.errorCode(), file_error::DamagedFile) << f.errorText();
    EXPECT_FALSE(f.inBatch());
    for (const auto& [call, make] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"next", [&] { f.setToRecordOrder(), f.next(); }},
             {"add", [&] { setRoom(f, "PORCH"), f.add(); }},
             {"beginBatch", [&] { f.beginBatch(); }}}) {
      make();
      EXPECT_EQ(f.errorCode(), kRefused) << call;
    }
    f.close();
    EXPECT_EQ(journalOnDisk(fx), ChangeJournal::State::InUse);
    RecordFile& next = fx.fresh(FileId::Rooms);
    next.open();
    EXPECT_NE(next.errorCode(), 0) << "the key file is not trusted";
  }
}

}  // namespace
}  // namespace domira::testing
