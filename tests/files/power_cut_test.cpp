// Power cuts at the moments where saved records were lost, each rebuilt by the recording
// file layer: what was flushed stays, and of the writes since, those the case names.
#include "file_fixture.h"
#include "files/file_check.h"
#include "files/file_repair.h"
#include "testing/recording_file_io.h"

namespace domira::testing {
namespace {

// The files of `from` as a power cut now leaves them, written into `into`: every write
// since the last flush is lost, except those `kept` takes.
void powerCut(RecordingFileIo& io, const std::filesystem::path& from, const std::filesystem::path& into,
              const std::function<bool(const FileChange&)>& kept = nullptr) {
  io.crashPoint();
  const CrashPoint& point = io.crashPoints().back();
  PowerCut cut;
  for (const FileChange& c : point.pending) cut.kept.push_back(kept && kept(c));
  RecordingFileIo::rebuild(point, cut, from, into);
}

bool isDataWrite(const FileChange& c, const std::filesystem::path& file) {
  return c.kind == FileChange::Kind::Write && std::filesystem::path(c.path).filename() == file;
}

// A finished batch (an import) and the normal end after it: the power may go at once.
TEST(PowerCut, AfterAFinishedBatchAndANormalEndKeepsEveryRecord) {
  RecordingFileIo io;  // outlives the files that use it
  FileFixture fx, after;
  RecordFile& f = fx.created(FileId::Items, &io);
  addItem(f, "LAMP", "DEN");
  f.close();
  RecordFile& g = fx.fresh(FileId::Items, &io);
  g.open();
  g.beginBatch();
  for (const char* item : {"TRUNK", "SLED", "BIKE", "SAW", "KETTLE", "POT"}) addItem(g, item, "ATTIC");
  g.commitBatch();
  ASSERT_EQ(g.errorText(), "");
  g.close();
  fx.drop();
  powerCut(io, fx.dir.path(), after.dir.path());
  RecordFile& h = after.reopened(FileId::Items);
  EXPECT_EQ(inKeyOrder(h, ITM::ITEM), (std::vector<std::string>{"BIKE", "KETTLE", "LAMP", "POT", "SAW", "SLED", "TRUNK"}));
  EXPECT_EQ(h.consistencyProblems(), "");
}

// Saves flush only their notes: the data file's header may reach the disk without the
// places it counts, or the places without the header. The start mends both from the
// journal before it judges the file's length.
TEST(PowerCut, AHeaderWithoutItsPlacesOrPlacesWithoutTheirHeaderAreMendedByTheJournal) {
  for (const bool headerOnly : {true, false}) {
    SCOPED_TRACE(headerOnly ? "the header reached the disk" : "the places reached the disk");
    RecordingFileIo io;
    FileFixture fx, after;
    RecordFile& f = fx.created(FileId::Items, &io);
    for (const char* item : {"LAMP", "CHAIR", "SOFA"}) addItem(f, item, "DEN");
    fx.drop();  // the power goes during the run
    powerCut(io, fx.dir.path(), after.dir.path(), [&](const FileChange& c) {
      return isDataWrite(c, "ITEMS.DAT") && (c.offset == 0) == headerOnly;
    });
    RecordFile& g = after.reopened(FileId::Items);
    EXPECT_EQ(inKeyOrder(g, ITM::ITEM), (std::vector<std::string>{"CHAIR", "LAMP", "SOFA"}));
    EXPECT_EQ(g.repairNotice(), "");
  }
}

// A restore brings no journals: the start makes them, and the saves noted in one must
// not vanish with a name its directory never made durable.
TEST(PowerCut, AJournalMadeAtTheStartIsThereWithItsSaves) {
  FileFixture fx, after;
  fx.created(FileId::Valuable).close();
  std::filesystem::remove(fx.path("VALUABLE.JNL"));
  RecordingFileIo io;
  io.adopt(fx.dir.path());
  RecordFile& f = fx.fresh(FileId::Valuable, &io);
  f.open();
  if (f.errorCode() == file_error::RebuildKeys) f.build();
  ASSERT_EQ(f.errorText(), "");
  addValuable(f, "RING", "GOLD");
  addValuable(f, "WATCH", "STEEL");
  fx.drop();
  powerCut(io, fx.dir.path(), after.dir.path());
  RecordFile& g = after.reopened(FileId::Valuable);
  EXPECT_EQ(inKeyOrder(g, VAL::VALUABLE), (std::vector<std::string>{"RING", "WATCH"}));
  g.getByNumber(1);
  EXPECT_EQ(trimmed(g.buffer().memo()), "GOLD");
}

// The flushes of a file system that counts them.
class CountedFlushes : public RealFileIo {
 public:
  int flushes = 0;
  int sync(int fd) override {
    ++flushes;
    return RealFileIo::sync(fd);
  }
  int syncDirectory(const std::filesystem::path& directory) override {
    ++flushes;
    return RealFileIo::syncDirectory(directory);
  }
};

TEST(Flushes, EverySaveCostsOneFlushMemoOrNot) {
  CountedFlushes io;
  FileFixture fx;
  fx.created(FileId::Valuable).close();
  RecordFile& f = fx.fresh(FileId::Valuable, &io);
  f.open();
  ASSERT_EQ(f.errorText(), "");
  const auto flushesOf = [&](const std::function<void()>& save) {
    const int before = io.flushes;
    save();
    EXPECT_EQ(f.errorText(), "");
    return io.flushes - before;
  };
  EXPECT_EQ(flushesOf([&] { addValuable(f, "RING", "GOLD"); }), 1) << "an addition with a memo";
  EXPECT_EQ(flushesOf([&] { addValuable(f, "WATCH", ""); }), 1) << "an addition without";
  f.getByNumber(1);
  EXPECT_EQ(flushesOf([&] {
              f.buffer().setMemo("SILVER");
              f.put();
            }),
            1)
      << "a memo changed: a slot taken and one freed";
  f.getByNumber(1);
  EXPECT_EQ(flushesOf([&] { f.remove(); }), 1) << "a deletion that frees a memo";
  f.close();
  RecordFile& g = fx.reopened(FileId::Valuable);
  EXPECT_EQ(g.consistencyProblems(), "");
}

}  // namespace
}  // namespace domira::testing

namespace domira::testing {
namespace {

// A data file cut short from outside while the program has it open: reads say so (no
// read reaches a page that is gone, which would end the program) and an addition writes
// nothing past the end, where it would leave a hole of blank places.
TEST(CutFromOutside, ReadsAndChangesStopWithAMessageAndWriteNothing) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  for (int i = 1; i <= 300; ++i) addItem(f, "ITEM " + std::to_string(i), "DEN");
  EXPECT_EQ(inRecordOrder(f, ITM::ITEM).size(), 300u);  // read through the view
  const FileDef& def = fileDef(FileId::Items);
  const uint64_t cut = def.firstRecordOffset() + 10 * uint64_t(def.storedRecordLength());
  std::filesystem::resize_file(fx.path("ITEMS.DAT"), cut);
  const std::string kCut = "DATA FILE WAS CUT SHORT WHILE IN USE - DOMIRA CHECK --REPAIR MENDS IT";

  f.getByNumber(250);
  EXPECT_EQ(f.errorText(), kCut);
  f.setToRecordOrder();
  f.next();
  EXPECT_NE(f.errorCode(), 0);
  f.clearBlank();
  f.buffer().setText(ITM::ITEM, "LATER");
  f.buffer().setText(ITM::ROOM, "DEN");
  f.add();
  EXPECT_NE(f.errorCode(), 0);
  EXPECT_EQ(std::filesystem::file_size(fx.path("ITEMS.DAT")), cut) << "written past the end";
  f.close();
  // One repair saves what is left and leaves the check clean.
  const DirectoryRepair repair = repairDirectory(fx.dir.path(), fx.clock);
  for (const std::string& line : repair.after.lines()) ADD_FAILURE() << line;
  RecordFile& g = fx.reopened(FileId::Items);
  EXPECT_EQ(g.consistencyProblems(), "");
  EXPECT_GE(g.records(), 10u);
}

}  // namespace
}  // namespace domira::testing

namespace domira::testing {
namespace {

// Places of zeros only (a file grown by a power cut, or zeroed from outside) were never
// written: the start's BUILD makes them deleted places, not blank live records, and says so.
TEST(ZeroPlaces, TheStartMakesThemDeletedPlaces) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  for (int i = 1; i <= 50; ++i) addItem(f, "ITEM " + std::to_string(i), "DEN");
  f.close();
  const FileDef& def = fileDef(FileId::Items);
  {
    std::fstream io(fx.path("ITEMS.DAT"), std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(static_cast<std::streamoff>(def.firstRecordOffset() + 30 * uint64_t(def.storedRecordLength())));
    const std::string zeros(20 * def.storedRecordLength(), '\0');
    io.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  RecordFile& g = fx.reopened(FileId::Items);
  EXPECT_NE(g.repairNotice().find("20 RECORD PLACES OF ITEMS.DAT WERE NEVER WRITTEN, NOW DELETED PLACES"), std::string::npos)
      << g.repairNotice();
  EXPECT_EQ(g.records(), 30u);
  EXPECT_EQ(inRecordOrder(g, ITM::ITEM).size(), 30u);
  EXPECT_EQ(g.consistencyProblems(), "");
  g.close();
  for (const std::string& line : checkDirectory(fx.dir.path()).lines()) ADD_FAILURE() << line;
}

}  // namespace
}  // namespace domira::testing
