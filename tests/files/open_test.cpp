// What OPEN finds: missing files, key files that must be rebuilt, foreign layouts,
// damaged files, files in use or refused by the system.
#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>

#include "file_fixture.h"
#include "files/file_checksum.h"
#include "pc/memory_file_io.h"

namespace domira::testing {
namespace {

using Names = std::vector<std::string>;

// Fills a file, closes it cleanly, and leaves the fixture ready for a new run.
void seedItems(FileFixture& fx, std::initializer_list<const char*> items) {
  RecordFile& f = fx.created(FileId::Items);
  for (const char* item : items) addItem(f, item, "DEN");
  f.close();
}

void patchByte(const std::filesystem::path& path, size_t at, uint8_t value) {
  std::vector<uint8_t> b = fileBytes(path);
  b.at(at) = value;
  writeFileBytes(path, b);
}

TEST(Open, MissingFilesGiveTheirCodes) {
  FileFixture fx;
  RecordFile& f = fx.fresh(FileId::Valuable);
  f.open();
  EXPECT_EQ(f.errorCode(), file_error::FileNotFound);
  EXPECT_EQ(f.errorText(), "FILE NOT FOUND");
  f.create();
  f.close();
  std::filesystem::remove(fx.path("VALUABLE.MEM"));
  fx.fresh(FileId::Valuable).open();
  EXPECT_EQ(fx.file().errorCode(), file_error::MemoNotFound);
  EXPECT_EQ(fx.file().errorText(), "MEMO FILE NOT FOUND");
  EXPECT_FALSE(std::filesystem::exists(fx.path("VALUABLE.MEM")));  // never made anew at OPEN
}

TEST(Open, AMissingKeyFileIsRebuiltFromTheRecords) {
  FileFixture fx;
  seedItems(fx, {"LAMP", "CHAIR"});
  std::filesystem::remove(fx.path("ITEMS.K01"));
  RecordFile& f = fx.fresh(FileId::Items);
  f.open();
  EXPECT_EQ(f.errorCode(), file_error::RebuildKeys);
  EXPECT_EQ(f.errorText(), "KEY FILE MUST BE REBUILT");
  f.build();
  EXPECT_EQ(f.errorText(), "");
  EXPECT_EQ(inKeyOrder(f, ITM::ITEM), (Names{"CHAIR", "LAMP"}));
  f.close();
  fx.fresh(FileId::Items).open();
  EXPECT_EQ(fx.file().errorText(), "");
}

TEST(Open, KeyFilesThatMayBeOutOfDateMustBeRebuilt) {
  struct Case {
    const char* name;
    std::function<void(FileFixture&)> damage;
  } cases[] = {
      {"the last run ended without closing",
       [](FileFixture& fx) {
         RecordFile& f = fx.fresh(FileId::Items);
         f.open();
         addItem(f, "RUG", "HALL");
         fx.drop();
       }},
      {"the data file is an older copy",
       [](FileFixture& fx) {
         const std::vector<uint8_t> before = fileBytes(fx.path("ITEMS.DAT"));
         RecordFile& f = fx.fresh(FileId::Items);
         f.open();
         addItem(f, "RUG", "HALL");
         f.close();
         writeFileBytes(fx.path("ITEMS.DAT"), before);
       }},
      {"the key file is not a key file", [](FileFixture& fx) { writeFileBytes(fx.path("ITEMS.K01"), {1, 2, 3}); }},
      {"the key file is cut short",
       [](FileFixture& fx) {
         std::vector<uint8_t> b = fileBytes(fx.path("ITEMS.K01"));
         b.resize(3 * 4096);  // its meta pages, but not the pages they name
         writeFileBytes(fx.path("ITEMS.K01"), b);
       }},
      {"the key file belongs to another file",
       [](FileFixture& fx) {
         FileFixture other;
         other.created(FileId::Rooms).close();
         std::filesystem::copy_file(other.path("ROOMS.K01"), fx.path("ITEMS.K01"),
                                    std::filesystem::copy_options::overwrite_existing);
       }},
      {"the header counts disagree", [](FileFixture& fx) { patchByte(fx.path("ITEMS.DAT"), 9, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFixture fx;
    seedItems(fx, {"LAMP", "CHAIR"});
    c.damage(fx);
    RecordFile& f = fx.fresh(FileId::Items);
    f.open();
    EXPECT_EQ(f.errorCode(), file_error::RebuildKeys);
    f.build();
    EXPECT_EQ(f.errorText(), "");
    EXPECT_EQ(f.consistencyProblems(), "");
    const Names items = inKeyOrder(f, ITM::ITEM);
    EXPECT_TRUE(items == (Names{"CHAIR", "LAMP"}) || items == (Names{"CHAIR", "LAMP", "RUG"}));
  }
}

// Any key file changed while the program was not running is found at OPEN and rebuilt;
// whatever the damage, the register then lists every record of the data file.
TEST(Open, AKeyFileChangedWhileClosedIsFoundAndRebuilt) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  f.setSyncWrites(false);
  Names all;
  for (int i = 0; i < 400; ++i) {
    all.push_back("ITEM " + std::to_string(1000 + i));
    addItem(f, all.back(), "DEN");
  }
  f.close();
  const std::vector<uint8_t> clean = fileBytes(fx.path("ITEMS.K01"));
  const size_t covered = le32(clean, clean.size() - 24);  // the pages, as the seal counts them
  ASSERT_GT(covered, 4u * 4096);
  ASSERT_LT(covered, clean.size());

  struct Damage {
    std::string name;
    std::vector<uint8_t> bytes;
    bool withinPages;
  };
  std::vector<Damage> damages;
  for (size_t at = 0; at < covered; at += 211) {
    std::vector<uint8_t> b = clean;
    b[at] ^= static_cast<uint8_t>(1 << (at % 8));
    damages.push_back({"a bit flipped at " + std::to_string(at), b, true});
  }
  for (size_t page = 0; page * 4096 < covered; ++page) {
    std::vector<uint8_t> b = clean;
    std::fill(b.begin() + page * 4096, b.begin() + std::min(covered, (page + 1) * 4096), 0);
    damages.push_back({"page " + std::to_string(page) + " zeroed", b, true});
    uint32_t noise = static_cast<uint32_t>(page * 2654435761u + 1);
    for (size_t i = page * 4096; i < std::min(covered, page * 4096 + 600); ++i) b[i] = static_cast<uint8_t>(noise = noise * 1103515245 + 12345);
    damages.push_back({"page " + std::to_string(page) + " random", b, true});
  }
  for (size_t length : {size_t{0}, size_t{100}, size_t{8192}, covered, clean.size() - 1})
    damages.push_back({"cut to " + std::to_string(length), {clean.begin(), clean.begin() + length}, false});
  std::vector<uint8_t> longer = clean;
  longer.insert(longer.end(), 5000, 0xA5);
  damages.push_back({"junk appended", longer, false});

  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    writeFileBytes(fx.path("ITEMS.K01"), d.bytes);
    RecordFile& g = fx.fresh(FileId::Items);
    g.setSyncWrites(false);
    g.open();
    if (d.withinPages) {
      EXPECT_EQ(g.errorCode(), file_error::RebuildKeys);
    }
    if (g.errorCode() == file_error::RebuildKeys) g.build();
    ASSERT_EQ(g.errorText(), "");
    EXPECT_EQ(inKeyOrder(g, ITM::ITEM), all);
    g.close();
  }
}

// A clean close notes the files' identities; a start that finds them the same trusts the
// files at once and reads them through later. A file changed from outside always has
// another identity, even with its length and modification time put back.
TEST(Open, AFileChangedInPlaceWithItsTimesPutBackIsFound) {
  struct Case {
    const char* file;
    size_t at;  // a byte of the first record's item, or of the key file's first page of entries
  } cases[] = {{"ITEMS.DAT", 278 + 5 + 15, }, {"ITEMS.K01", 2 * 4096 + 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FileFixture fx;
    seedItems(fx, {"LAMP", "CHAIR", "SOFA"});
    // Opened and closed once unchanged: the identities are those of this very state.
    RecordFile& same = fx.fresh(FileId::Items);
    same.open();
    ASSERT_EQ(same.errorText(), "");
    same.close();
    const std::filesystem::path file = fx.path(c.file), reference = fx.path("reference");
    const auto touchFrom = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      return std::system(("touch -r '" + from.string() + "' '" + to.string() + "'").c_str());
    };
    ASSERT_EQ(touchFrom(file, reference), 0);  // a file with the times it has now
    const auto modified = std::filesystem::last_write_time(file);
    const auto size = std::filesystem::file_size(file);
    std::vector<uint8_t> b = fileBytes(file);
    b.at(c.at) ^= 0x20;
    {
      std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
      out.seekp(static_cast<std::streamoff>(c.at));
      out.put(static_cast<char>(b[c.at]));
    }
    ASSERT_EQ(touchFrom(reference, file), 0);
    ASSERT_EQ(std::filesystem::last_write_time(file), modified);
    ASSERT_EQ(std::filesystem::file_size(file), size);
    RecordFile& f = fx.fresh(FileId::Items);
    f.open();
    EXPECT_EQ(f.errorCode(), file_error::RebuildKeys);
  }
}

// The real file system, claiming it may stamp changes finely, but giving every file the
// coarse clock's reading at its last change as its times, as a kernel without multigrain
// timestamps does. A change it does not see (the key file's, written by LMDB) is stamped
// when the file is next identified, which is never earlier than the kernel would.
class CoarseStamps : public RealFileIo {
 public:
  int open(const std::filesystem::path& path, OpenMode mode) override {
    const int fd = RealFileIo::open(path, mode);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  long write(int fd, const void* from, size_t count, uint64_t offset) override {
    return stamped(fd, RealFileIo::write(fd, from, count, offset));
  }
  int truncate(int fd, uint64_t length) override { return stamped(fd, RealFileIo::truncate(fd, length)); }
  int markChanged(int fd) override { return stamped(fd, RealFileIo::markChanged(fd)); }
  int identify(const std::filesystem::path& path, FileIdentity& into) override {
    if (const int r = RealFileIo::identify(path, into); r < 0) return r;
    Stamp& stamp = stamps_[path];
    if (into.changedNs != stamp.realChange) stamp = {into.changedNs, coarseNow()};
    into.modifiedNs = into.changedNs = stamp.coarse;
    return 0;
  }
  bool mayStampChangesFineGrained(const std::filesystem::path&) override { return true; }

 private:
  struct Stamp {
    int64_t realChange = 0, coarse = 0;
  };
  static int64_t coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec * int64_t{1000000000} + now.tv_nsec;
  }
  template <typename Result>
  Result stamped(int fd, Result r) {
    FileIdentity real;
    if (r >= 0 && RealFileIo::identify(paths_[fd], real) == 0) stamps_[paths_[fd]] = {real.changedNs, coarseNow()};
    return r;
  }
  std::map<int, std::filesystem::path> paths_;
  std::map<std::filesystem::path, Stamp> stamps_;
};

// Where the file system stamps changes with the coarse clock, the close waits for it to
// move: a key file changed from outside right after the close, within the same tick as
// its seal, still shows another identity.
TEST(Open, AFileChangedAtOnceAfterTheCloseIsFoundWhereChangeTimesAreCoarse) {
  CoarseStamps io;  // outlives the fixture's files, which close through it
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items, &io);
  f.setSyncWrites(false);
  for (const char* item : {"LAMP", "CHAIR", "SOFA"}) addItem(f, item, "DEN");
  f.close();
  const std::filesystem::path keys = fx.path("ITEMS.K01");
  constexpr size_t kInTheEntries = 2 * 4096 + 100;
  const uint8_t changed = static_cast<uint8_t>(fileBytes(keys).at(kInTheEntries) ^ 0x20);
  const int fd = io.open(keys, OpenMode::Existing);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(io.write(fd, &changed, 1, kInTheEntries), 1);
  io.close(fd);
  RecordFile& g = fx.fresh(FileId::Items, &io);
  g.open();
  EXPECT_EQ(g.errorCode(), file_error::RebuildKeys);
}

// The close does without the wait only where a change made after the files' times were
// read shows at once: never on a file system stamping from the coarse clock, nor on one
// not known to stamp finely; and where it does, the kernel holds to it.
TEST(Open, TheWaitForTheClockIsLeftOutOnlyWhereChangeTimesMoveAtOnce) {
  FileFixture fx;
  seedItems(fx, {"LAMP"});
  const std::filesystem::path probe = fx.path("ITEMS.JNL");
  const std::vector<std::filesystem::path> files = {fx.path("ITEMS.DAT"), fx.path("ITEMS.K01")};
  CoarseStamps coarse;
  MemoryFileIo memory;
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(changeTimesMoveAtOnce(coarse, probe, files));
    EXPECT_FALSE(changeTimesMoveAtOnce(memory, probe, files));
  }
  RealFileIo real;
  if (!changeTimesMoveAtOnce(real, probe, files)) GTEST_SKIP() << "this kernel stamps changes with the coarse clock";
  const int fd = real.open(files[0], OpenMode::Existing);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 200; ++i) {
    FileIdentity seen, after;
    ASSERT_EQ(real.identify(files[0], seen), 0);
    ASSERT_EQ(real.markChanged(fd), 0);
    ASSERT_EQ(real.identify(files[0], after), 0);
    ASSERT_GT(after.changedNs, seen.changedNs) << "a change right after the times were read, at " << i;
  }
  real.close(fd);
}

// The real file system, but every file keeps the identity it had when first asked: what a
// disk that changes bytes by itself (bit rot) looks like to the program.
class FrozenIdentities : public RealFileIo {
 public:
  int identify(const std::filesystem::path& path, FileIdentity& into) override {
    auto [at, fresh] = seen_.try_emplace(path);
    if (fresh) {
      if (const int r = RealFileIo::identify(path, at->second); r < 0) return r;
    }
    into = at->second;
    return 0;
  }

 private:
  std::map<std::filesystem::path, FileIdentity> seen_;
};

// A damaged file whose identity did not change opens at once, and the checks left for
// later find it: its key file is rebuilt then, or, at the latest, before the first change.
TEST(Open, DamageWithoutAChangeOfIdentityIsFoundByTheLaterChecks) {
  struct Case {
    const char* name;
    const char* file;
    size_t at;
    bool changeAtOnce;  // a change before any later check: it finishes them first
  } cases[] = {
      {"a record's item changed", "ITEMS.DAT", 278 + 5 + 15, false},
      {"a key page changed", "ITEMS.K01", 2 * 4096 + 100, false},
      {"a key page changed, then an addition", "ITEMS.K01", 2 * 4096 + 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrozenIdentities io;  // outlives the fixture's files, which close through it
    FileFixture fx;
    RecordFile& f = fx.created(FileId::Items, &io);
    for (const char* item : {"LAMP", "CHAIR", "SOFA"}) addItem(f, item, "DEN");
    f.close();
    patchByte(fx.path(c.file), c.at, fileBytes(fx.path(c.file)).at(c.at) ^ 0x20);
    RecordFile& g = fx.fresh(FileId::Items, &io);
    g.open();
    ASSERT_EQ(g.errorText(), "");
    if (c.changeAtOnce) {
      addItem(g, "RUG", "HALL");
      ASSERT_EQ(g.errorText(), "");
    } else {
      EXPECT_EQ(g.repairNotice(), "");
      int steps = 0;
      while (g.checkSome()) ASSERT_LT(++steps, 100);
      EXPECT_EQ(g.errorText(), "");
    }
    EXPECT_THAT(g.repairNotice(), ::testing::HasSubstr("ITEMS.DAT WAS CHANGED WHILE THE PROGRAM WAS NOT RUNNING"));
    EXPECT_EQ(g.consistencyProblems(), "");
    Names expected = {"CHAIR", c.file == std::string("ITEMS.DAT") ? "lAMP" : "LAMP", "SOFA"};
    if (c.changeAtOnce) expected.insert(expected.begin() + 2, "RUG");
    g.setToKeyStart();
    EXPECT_EQ(readAll(g, ITM::ITEM), expected);
  }
}

// Reads of the data file through the file layer, counted.
class CountingReads : public RealFileIo {
 public:
  long read(int fd, void* into, size_t count, uint64_t offset) override {
    const long got = RealFileIo::read(fd, into, count, offset);
    if (got > 0) bytesRead += static_cast<uint64_t>(got);
    return got;
  }
  uint64_t bytesRead = 0;
};

TEST(Open, FilesAsTheLastCloseLeftThemAreNotReadThroughAtOpen) {
  CountingReads io;  // outlives the fixture's files, which close through it
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Valuable);
  f.setSyncWrites(false);
  for (int i = 0; i < 300; ++i) addValuable(f, "THING " + std::to_string(i), "A NOTE ON IT");
  f.close();
  const uint64_t whole = std::filesystem::file_size(fx.path("VALUABLE.DAT"));
  RecordFile& g = fx.fresh(FileId::Valuable, &io);
  g.open();
  ASSERT_EQ(g.errorText(), "");
  EXPECT_LT(io.bytesRead, whole / 10);
  // The checks left for later read the data, memo and key files through once.
  while (g.checkSome()) {
  }
  EXPECT_GT(io.bytesRead, whole + std::filesystem::file_size(fx.path("VALUABLE.MEM")));
  EXPECT_EQ(g.repairNotice(), "");
}

TEST(Open, AForeignKeyDeclarationIsError42) {
  FileFixture fx;
  seedItems(fx, {});
  patchByte(fx.path("ITEMS.DAT"), 85 + 6 * 27 + 17, 0x30);  // the key no longer keeps blanks
  RecordFile& f = fx.fresh(FileId::Items);
  f.open();
  EXPECT_EQ(f.errorCode(), file_error::InvalidKey);
  EXPECT_EQ(f.errorText(), "INVALID KEY DECLARATION");
}

TEST(Open, AForeignRecordLayoutStopsTheProgram) {
  for (size_t at : {size_t{19}, size_t{85 + 27 + 19}, size_t{85 + 3}}) {  // stored length, a width, a name
    SCOPED_TRACE(at);
    FileFixture fx;
    seedItems(fx, {});
    patchByte(fx.path("ITEMS.DAT"), at, 0x41);
    RecordFile& f = fx.fresh(FileId::Items);
    EXPECT_THROW(f.open(), InvalidRecordDeclaration);
    // The file is released: a later open sees the same layout again, not a lock.
    EXPECT_THROW(f.open(), InvalidRecordDeclaration);
  }
}

TEST(Open, DamagedDataFilesAreRefusedOrRepaired) {
  FileFixture fx;
  seedItems(fx, {"LAMP", "CHAIR", "SOFA"});
  std::vector<uint8_t> whole = fileBytes(fx.path("ITEMS.DAT"));

  // An addition that never finished: half a place after the last one is cut off by BUILD.
  std::vector<uint8_t> longer = whole;
  longer.insert(longer.end(), 50, 0x01);
  writeFileBytes(fx.path("ITEMS.DAT"), longer);
  RecordFile& f = fx.fresh(FileId::Items);
  f.open();
  EXPECT_EQ(f.errorCode(), file_error::RebuildKeys);
  f.build();
  EXPECT_EQ(f.errorText(), "");
  EXPECT_EQ(fileBytes(fx.path("ITEMS.DAT")).size(), whole.size());
  f.close();

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {"cut into its records", std::vector<uint8_t>(whole.begin(), whole.end() - 10),
       "DATA FILE IS SHORTER THAN ITS HEADER SAYS - DOMIRA CHECK --REPAIR MENDS IT"},
      {"more than one place too long", [&] { auto b = whole; b.resize(b.size() + 300, 0); return b; }(),
       "DATA FILE IS LONGER THAN ITS HEADER SAYS - DOMIRA CHECK --REPAIR MENDS IT"},
      {"cut into its header", std::vector<uint8_t>(whole.begin(), whole.begin() + 40), "DATA FILE IS CUT SHORT"},
      {"empty", {}, "DATA FILE IS CUT SHORT"},
      {"not ours", [&] { auto b = whole; b[0] = 'X'; return b; }(), "NOT A DATA FILE OF THIS PROGRAM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(fx.path("ITEMS.DAT"), c.bytes);
    RecordFile& g = fx.fresh(FileId::Items);
    g.open();
    EXPECT_EQ(g.errorCode(), file_error::DamagedFile);
    EXPECT_EQ(g.errorText(), c.text);
    EXPECT_EQ(fileBytes(fx.path("ITEMS.DAT")), c.bytes);  // refused, not touched
  }
}

TEST(Open, ABrokenDeletedChainIsRelinkedWithoutTouchingLiveRecords) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  for (const char* item : {"A", "B", "C", "D"}) addItem(f, item, "DEN");
  f.getByNumber(2);
  f.remove();
  f.close();
  patchByte(fx.path("ITEMS.DAT"), 33, 3);  // the chain now names the live record 3
  RecordFile& g = fx.fresh(FileId::Items);
  g.open();
  EXPECT_EQ(g.errorCode(), file_error::RebuildKeys);
  g.build();
  EXPECT_EQ(g.consistencyProblems(), "");
  EXPECT_EQ(addItem(g, "E", "DEN"), 2u);
  EXPECT_EQ(inRecordOrder(g, ITM::ITEM), (Names{"A", "E", "C", "D"}));
}

TEST(Open, AChainLinkToALiveRecordIsNeverWrittenOverAndIsRelinkedAtTheNextStart) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  for (const char* item : {"A", "B", "C", "D"}) addItem(f, item, "DEN");
  for (uint32_t n : {2u, 4u}) {
    f.getByNumber(n);
    f.remove();
  }
  f.close();
  patchByte(fx.path("ITEMS.DAT"), 278 + 3 * 104 + 1, 3);  // place 4 now links to the live record 3
  // Changed while the program was not running: found at OPEN, and the chain relinked.
  bool rebuilt = false;
  RecordFile& g = fx.reopened(FileId::Items, &rebuilt);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(g.repairNotice(),
            "THE ORIGINAL ITEMS.DAT IS KEPT AS ITEMS.DAT.damaged-20261222-103000. 2 DELETED RECORDS RELINKED IN "
            "ITEMS.DAT. ITEMS.DAT WAS CHANGED WHILE THE PROGRAM WAS NOT RUNNING: 0 RECORDS NOT AS ITS KEY FILE "
            "LISTED THEM");
  EXPECT_EQ(g.consistencyProblems(), "");
  EXPECT_EQ(addItem(g, "E", "DEN"), 2u);
  EXPECT_EQ(addItem(g, "F", "DEN"), 4u);
  EXPECT_EQ(addItem(g, "G", "DEN"), 5u);  // record 3 never written over
  EXPECT_EQ(inRecordOrder(g, ITM::ITEM), (Names{"A", "E", "C", "F", "G"}));
}

TEST(Open, DamagedMemoFilesAreRefusedOrRepaired) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Valuable);
  addValuable(f, "RING", "GOLD");
  addValuable(f, "WATCH", "STEEL");
  f.remove();  // its slot goes on the free chain
  f.close();
  const std::vector<uint8_t> memo = fileBytes(fx.path("VALUABLE.MEM"));

  std::vector<uint8_t> foreign = memo;
  foreign[1] = 'X';
  writeFileBytes(fx.path("VALUABLE.MEM"), foreign);
  fx.fresh(FileId::Valuable).open();
  EXPECT_EQ(fx.file().errorCode(), file_error::DamagedFile);
  EXPECT_EQ(fx.file().errorText(), "MEMO FILE IS NOT A MEMO FILE OF THIS PROGRAM");

  // A free chain that names the slot in use, and half a slot at the end.
  std::vector<uint8_t> broken = memo;
  broken[2] = 1;
  broken.insert(broken.end(), 40, 'Z');
  writeFileBytes(fx.path("VALUABLE.MEM"), broken);
  bool rebuilt = false;
  RecordFile& g = fx.reopened(FileId::Valuable, &rebuilt);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(g.consistencyProblems(), "");
  addValuable(g, "COINS", "ALBUM");  // takes the free slot, not RING's
  EXPECT_EQ(fileBytes(fx.path("VALUABLE.MEM")).size(), memo.size());
  g.clearBlank();
  g.buffer().setText(VAL::VALUABLE, "RING");
  g.getByKey();
  EXPECT_EQ(trimmed(g.buffer().memo()), "GOLD");
}

TEST(Open, ALinkToAnotherRecordsMemoNeverShowsIt) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Valuable);
  addValuable(f, "RING", "MINE ALONE");
  addValuable(f, "WATCH", "");
  f.close();
  patchByte(fx.path("VALUABLE.DAT"), 272 + 100 + 1, 1);  // WATCH now links to RING's slot
  RecordFile& g = fx.fresh(FileId::Valuable);
  g.open();
  g.getByNumber(2);
  EXPECT_EQ(trimmed(g.buffer().memo()), "");
  std::filesystem::remove(fx.path("VALUABLE.K01"));
  RecordFile& h = fx.reopened(FileId::Valuable);
  EXPECT_EQ(h.consistencyProblems(), "");  // the stray link is dropped
  h.getByNumber(2);
  EXPECT_EQ(trimmed(h.buffer().memo()), "");
  h.getByNumber(1);
  EXPECT_EQ(trimmed(h.buffer().memo()), "MINE ALONE");
}

TEST(Open, ASecondCopyOfTheProgramIsRefused) {
  FileFixture fx;
  seedItems(fx, {"LAMP"});
  RecordFile& first = fx.fresh(FileId::Items);
  first.open();
  ASSERT_EQ(first.errorText(), "");
  RecordFile second(fileDef(FileId::Items), fx.dir.path());
  second.open();
  EXPECT_EQ(second.errorCode(), file_error::FileInUse);
  EXPECT_EQ(second.errorText(), "FILE IS IN USE BY ANOTHER COPY OF THE PROGRAM");
  first.close();
  second.open();
  EXPECT_EQ(second.errorText(), "");
  second.close();
}

// A file system that refuses to open anything, as for a file without read permission.
class RefusingFileIo : public RealFileIo {
 public:
  int open(const std::filesystem::path&, OpenMode) override { return -EACCES; }
};

TEST(Open, AFileTheSystemRefusesIsAccessDenied) {
  RefusingFileIo refusing;
  FileFixture fx;
  seedItems(fx, {});
  RecordFile& f = fx.fresh(FileId::Items, &refusing);
  f.open();
  EXPECT_EQ(f.errorCode(), file_error::AccessDenied);
  EXPECT_EQ(f.errorText(), "ACCESS DENIED");
  f.create();
  EXPECT_EQ(f.errorText(), "ACCESS DENIED");
}

// The state key is 20 bytes: two states of one name share its first 16 and differ, if at
// all, after them.
TEST(Build, ADuplicateStatePairFailsAndWritesNothing) {
  struct Case {
    const char* second;  // record 2's name and abbreviation as stored, 18 + 2 bytes
    bool duplicate;
  } cases[] = {
      {"OHIO              OH", true},
      {"OHIO              oh", true},  // the key folds case
      {"OHIO              OX", false},
      {"OHIO             XOH", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    FileFixture fx;
    RecordFile& f = fx.created(FileId::State);
    addState(f, "OHIO", "OH");
    addState(f, "IOWA", "IA");
    f.close();
    std::vector<uint8_t> b = fileBytes(fx.path("STATE.DAT"));
    std::copy_n(c.second, 20, b.begin() + 170 + 25 + 5);
    writeFileBytes(fx.path("STATE.DAT"), b);
    std::filesystem::remove(fx.path("STATE.K01"));
    RecordFile& g = fx.fresh(FileId::State);
    g.open();
    g.build();
    if (c.duplicate) {
      EXPECT_EQ(g.errorCode(), file_error::DuplicateKey);
      EXPECT_EQ(g.errorText(), "CREATES DUPLICATE KEY");
      EXPECT_FALSE(std::filesystem::exists(fx.path("STATE.K01")));
      EXPECT_EQ(fileBytes(fx.path("STATE.DAT")), b);
    } else {
      EXPECT_EQ(g.errorText(), "");
      EXPECT_EQ(inKeyOrder(g, STA::ABBREV).size(), 2u);
    }
  }
}

}  // namespace
}  // namespace domira::testing
