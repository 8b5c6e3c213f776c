// The check of a data directory and its repair: clean files, each kind of damage found
// with its file and record, and a repair after which the check is clean again.
#include <sys/stat.h>

#include <map>
#include <random>

#include "data/codec.h"
#include "file_fixture.h"
#include "files/file_check.h"
#include "files/file_repair.h"
#include "files/key_index.h"

namespace domira::testing {
namespace {

// Place n of a data file of `id` begins here.
size_t placeAt(FileId id, uint32_t n) {
  // Places count from 1. One past the last place gives the end of the file, which the tests use as
  // a length: with four places, placeAt(id, 5) is where the file stops.
  const FileDef& def = fileDef(id);
  return def.firstRecordOffset() + (n - 1) * def.storedRecordLength();
}
size_t fieldAt(FieldRef field, uint32_t n) {
  // Skips the prefix, which holds the status in its first byte and, from byte 1, a link of four
  // bytes: to a memo slot in a live record, to the next deleted place in a deleted one.
  return placeAt(field.file, n) + kRecordPrefixLength + fileDef(field.file).fieldOffset(field.index);
}
// Slots follow the memo file's 6 header bytes, so slot n begins at 6 + (n - 1) * 110; slot 3 is at
// 226.
constexpr size_t kMemoSlotLength = 110;

// Overwrites bytes in place and keeps the length. The range from `at` on must lie inside the file,
// as nothing here extends the vector.
void patch(const std::filesystem::path& path, size_t at, std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> b = fileBytes(path);
  std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
  writeFileBytes(path, b);
}
// Numbers are stored low byte first: 200000 goes in as 40 0D 03 00, which is how the check prints
// it.
void patch32(const std::filesystem::path& path, size_t at, uint32_t v) {
  patch(path, at, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
// A length beyond the end makes the file longer and fills it with zero bytes; some cases use this
// to add a place that holds nothing, or part of one.
void cutTo(const std::filesystem::path& path, size_t length) { std::filesystem::resize_file(path, length); }

// Keyed by file name, so comparing two snapshots catches a file added or gone as well as a changed
// byte, and walking one goes in name order.
std::map<std::string, std::vector<uint8_t>> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files[e.path().filename()] = fileBytes(e.path());
  return files;
}

// All eight files, with deleted places, memos, a free memo slot and a birth date.
//   ITEMS.DAT: 1 LAMP 120, 2 CHAIR 45, 3 deleted (the chain's head), 4 BED 300
//   VALUABLE.DAT: 1 RING (memo slot 1), 2 WATCH (slot 2), 3 COIN (no memo), 4 deleted
//   (its slot 3 free); STATE.DAT: 1 OHIO OH, 2 IOWA IA; ADDRESS.DAT: 1 SMITH
void seed(FileFixture& fx) {
  // Every file is made first, even those left empty, so that the check finds all eight and reports
  // none as not made yet.
  for (const FileDef& def : kFiles) fx.created(def.id).close();
  RecordFile& items = fx.reopened(FileId::Items);
  items.setSyncWrites(false);  // a test's files need not reach the disk
  for (auto [name, value] : {std::pair{"LAMP", 120}, {"CHAIR", 45}, {"DESK", 10}, {"BED", 300}}) {
    addItem(items, name, "DEN");
    items.buffer().setNumber(ITM::VALUE, value);
    items.put();
  }
  // DESK is the one deletion in this file, so place 3 is both the head and the end of the deleted
  // chain. Several damage cases patch its link or the header's pointer to it.
  items.getByNumber(3);
  items.remove();
  items.close();
  RecordFile& valuables = fx.reopened(FileId::Valuable);
  valuables.setSyncWrites(false);
  for (auto [name, memo] : {std::pair{"RING", "GOLD"}, {"WATCH", "STEEL"}, {"COIN", ""}, {"VASE", "BLUE"}})
    addValuable(valuables, name, memo);
  // COIN has no memo and takes no slot, so VASE had slot 3; removing it leaves that slot as the
  // free one.
  valuables.getByNumber(4);
  valuables.remove();
  valuables.close();
  RecordFile& states = fx.reopened(FileId::State);
  addState(states, "OHIO", "OH");
  addState(states, "IOWA", "IA");
  states.close();
  RecordFile& addresses = fx.reopened(FileId::Address);
  addresses.clearBlank();
  addresses.buffer().setText(ADD::LAST_NAME, "SMITH");
  // This is day 69035, the number seen in the expected contents.
  addresses.buffer().setNumber(ADD::BIRTH_DATE, dayNumber({1990, 1, 1}));
  addresses.add();
  addresses.close();
  fx.drop();
}

// What the registers hold, in key order: "LAMP 120", "RING GOLD", "OHIO OH", "SMITH 69035".
std::string contents(FileFixture& fx) {
  // Reads through RecordFile rather than from raw bytes, so it also shows that the program itself
  // opens the files and that their keys lead to the right records.
  std::string out;
  const auto each = [&](FileId id, const std::function<std::string(RecordFile&)>& shown) {
    RecordFile& f = fx.fresh(id);
    f.open();
    // A file that does not open puts its error text into the result, so the comparison fails with
    // the cause in view. No bar follows it, while an empty register gives the bar alone.
    if (f.errorCode() != 0) return void(out += "<" + f.errorText() + "> ");
    for (f.setToKeyStart(); !f.eof();) {
      f.next();
      out += shown(f) + ", ";
    }
    out += "| ";
    f.close();
  };
  each(FileId::Items, [](RecordFile& f) { return trimmed(f.buffer().text(ITM::ITEM)) + " " + std::to_string(f.buffer().number(ITM::VALUE)); });
  each(FileId::Valuable, [](RecordFile& f) { return trimmed(f.buffer().text(VAL::VALUABLE)) + " " + trimmed(f.buffer().memo()); });
  each(FileId::State, [](RecordFile& f) { return trimmed(f.buffer().text(STA::STATE)) + " " + f.buffer().text(STA::ABBREV); });
  each(FileId::Address, [](RecordFile& f) { return trimmed(f.buffer().text(ADD::LAST_NAME)) + " " + std::to_string(f.buffer().number(ADD::BIRTH_DATE)); });
  fx.drop();
  return out;
}
// DESK and VASE are absent because they were deleted; COIN is followed by a space because its memo
// is blank.
const std::string kSeeded =
    "BED 300, CHAIR 45, LAMP 120, | COIN , RING GOLD, WATCH STEEL, | IOWA IA, OHIO OH, | SMITH 69035, | ";

// Each line gets its own line end, so an empty list gives "" and a search for a text with "\n"
// after it matches only where a line ends.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(Check, CleanFilesHaveNoProblemsAndTheCheckChangesNothing) {
  FileFixture fx;
  seed(fx);
  const auto before = snapshot(fx.dir.path());
  const DirectoryCheck check = checkDirectory(fx.dir.path());
  EXPECT_EQ(joined(check.lines()), "");
  // Deleted places are not counted as records: 3 items, 3 valuables, 2 states and 1 address make
  // 9.
  EXPECT_EQ(check.summary(), "checked 8 files, 9 records: no problems");
  EXPECT_EQ(snapshot(fx.dir.path()), before);
}

TEST(Check, FilesNotMadeYetAreNoProblem) {
  FileFixture fx;
  fx.created(FileId::Rooms).close();
  const DirectoryCheck check = checkDirectory(fx.dir.path());
  EXPECT_TRUE(check.clean()) << joined(check.lines());
  EXPECT_EQ(check.summary(), "checked 1 file, 0 records (7 not made yet): no problems");
}

// The disk failing under the check: every read of one file fails.
class FailingReadsOf : public RealFileIo {
 public:
  // The name is compared with the last part of the path only, so the directory does not matter.
  explicit FailingReadsOf(std::string name) : name_(std::move(name)) {}
  int open(const std::filesystem::path& path, OpenMode mode) override {
    const int fd = RealFileIo::open(path, mode);
    // One descriptor is remembered, the latest on which the named file was opened; a failed open
    // leaves it as it was.
    if (fd >= 0 && path.filename() == name_) failing_ = fd;
    return fd;
  }
  long read(int fd, void* into, size_t count, uint64_t offset) override {
    // Failures are returned as a negative error number, the form the callers of FileIo expect; EIO
    // is the source of the "Input/output error" in the lines below.
    return fd == failing_ ? -EIO : RealFileIo::read(fd, into, count, offset);
  }
  int close(int fd) override {
    // The system gives a closed descriptor's number out again, so without this the next file
    // opened could fail its reads in place of the named one.
    if (fd == failing_) failing_ = -1;
    return RealFileIo::close(fd);
  }

 private:
  std::string name_;
  int failing_ = -1;
};

// Each case expects exactly one line, so an unreadable file must not bring up false findings about
// the files beside it: with VALUABLE.MEM unreadable, the links in VALUABLE.DAT are not reported.
TEST(Check, AFileTheDiskCannotReadIsNamedWithItsCause) {
  FileFixture fx;
  seed(fx);
  for (const auto& [name, line] :
       {std::pair{"ITEMS.DAT", "ITEMS.DAT: cannot be read: Input/output error"},
        {"VALUABLE.MEM", "VALUABLE.MEM: cannot be read: Input/output error"},
        {"VALUABLE.JNL", "VALUABLE.JNL: cannot be read: INPUT/OUTPUT ERROR - CANNOT READ THE JOURNAL"},
        {"STATE.K01", "STATE.K01: cannot be read: KEY FILE MUST BE REBUILT (LEFT IN USE)"}}) {
    SCOPED_TRACE(name);
    FailingReadsOf io(name);
    const DirectoryCheck check = checkDirectory(fx.dir.path(), &io);
    EXPECT_FALSE(check.clean());
    EXPECT_EQ(joined(check.lines()), std::string(line) + "\n");
  }
}

TEST(Repair, OfCleanFilesChangesNoRecordAndKeepsNoCopy) {
  FileFixture fx;
  seed(fx);
  auto before = snapshot(fx.dir.path());
  const DirectoryRepair repair = repairDirectory(fx.dir.path(), fx.clock);
  EXPECT_TRUE(repair.ok()) << joined(repair.after.lines());
  auto after = snapshot(fx.dir.path());
  EXPECT_EQ(after.size(), before.size());  // no kept copies
  // The key files are left out of the comparison, since a repair builds them anew from the
  // records; the contents read below show that they still serve.
  for (const char* name : {"ITEMS.DAT", "VALUABLE.DAT", "VALUABLE.MEM", "STATE.DAT", "ADDRESS.DAT"})
    EXPECT_EQ(after[name], before[name]) << name;
  EXPECT_EQ(contents(fx), kSeeded);
}

// A key file holds nothing that the records do not, so its loss leaves the check clean and appears
// under notes instead of lines.
TEST(CheckAndRepair, AMissingKeyFileIsANoteNotAProblemAndTheRepairBuildsIt) {
  FileFixture fx;
  seed(fx);
  std::filesystem::remove(fx.path("ITEMS.K01"));
  const DirectoryCheck check = checkDirectory(fx.dir.path());
  EXPECT_TRUE(check.clean()) << joined(check.lines());
  EXPECT_EQ(joined(check.notes()), "ITEMS.K01: missing (the start-up builds it again)\n");
  EXPECT_TRUE(repairDirectory(fx.dir.path(), fx.clock).ok());
  EXPECT_TRUE(std::filesystem::exists(fx.path("ITEMS.K01")));
  EXPECT_EQ(joined(checkDirectory(fx.dir.path()).notes()), "");
  EXPECT_EQ(contents(fx), kSeeded);
}

// One row of the tables below. The found text must be a complete line ending, but other lines may
// stand beside it, as one damage can show in several ways. The kept names must be in alphabetical
// order, because they are compared with a walk through a snapshot.
struct Damage {
  const char* name;
  std::function<void(FileFixture&)> damage;
  const char* found;     // one of the lines the check gives
  std::string repaired;  // what the registers hold after the repair
  std::vector<const char*> kept;  // the files whose originals the repair keeps
};

// The check finds the damage and changes nothing; the repair leaves the check clean,
// keeps the originals of the files it changed (owner-only) and saves what can be saved.
void expectFoundAndRepaired(const Damage& c) {
  SCOPED_TRACE(c.name);
  FileFixture fx;
  seed(fx);
  c.damage(fx);
  // Taken after the damage and used twice: to show that the check wrote nothing, and as the bytes
  // that each kept original must still have.
  const auto damaged = snapshot(fx.dir.path());

  const DirectoryCheck check = checkDirectory(fx.dir.path());
  EXPECT_FALSE(check.clean());
  EXPECT_NE(joined(check.lines()).find(std::string(c.found) + "\n"), std::string::npos) << joined(check.lines());
  EXPECT_EQ(snapshot(fx.dir.path()), damaged);

  const DirectoryRepair repair = repairDirectory(fx.dir.path(), fx.clock);
  EXPECT_TRUE(repair.ok()) << joined(repair.after.lines());
  EXPECT_TRUE(checkDirectory(fx.dir.path()).clean());
  std::vector<std::string> kept;
  for (const auto& [name, bytes] : snapshot(fx.dir.path())) {
    // The stamp is the fixture clock's 22 December 2026, 10:30:00. Cutting the name there gives
    // the original's: "ITEMS.DAT.damaged-20261222-103000" becomes "ITEMS.DAT".
    const size_t stamp = name.find(".damaged-20261222-103000");
    if (stamp == std::string::npos) continue;
    kept.push_back(name.substr(0, stamp));
    EXPECT_EQ(bytes, damaged.at(name.substr(0, stamp))) << name;
    EXPECT_EQ(std::filesystem::status(fx.path(name)).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // Equality works both ways: a changed file without its copy fails, and so does a copy of a file
  // that needed no change.
  EXPECT_EQ(kept, std::vector<std::string>(c.kept.begin(), c.kept.end())) << joined(repair.done);
  // Read last, because opening the files runs the start-up, which can mend things itself, such as
  // a missing key file; done earlier, it could hide what the repair had left.
  EXPECT_EQ(contents(fx), c.repaired) << joined(repair.done);
}

std::filesystem::path items(FileFixture& fx) { return fx.path("ITEMS.DAT"); }
std::filesystem::path valuables(FileFixture& fx) { return fx.path("VALUABLE.DAT"); }

// The patched header numbers are four bytes each: records at 5, deleted at 9, highest place at 25,
// first deleted place at 33. The record name begins at 37 and the field definitions at 85, 27
// bytes apiece, six of them in ITEMS.DAT, with the key definition after them.
TEST(CheckAndRepair, DataFileDamageIsFoundAndRepaired) {
  // Where the data survives, the repair must give back kSeeded; otherwise the loss is kept small.
  // A cut inside place 4 costs BED alone, an unreadable number or date becomes 0 while its record
  // stays, and of two states with one key the earlier record is kept. In the packed decimal case
  // LAMP's 120 ends in 01 20, and the patch puts 00 0A before it, where A is no decimal digit.
  const Damage cases[] = {
      {"data file cut inside its last record",
       [&](FileFixture& fx) { cutTo(items(fx), placeAt(FileId::Items, 4) + 40); },
       "ITEMS.DAT: cut short: the header counts 4 record places, the file holds 3 and 40 bytes of the next",
       "CHAIR 45, LAMP 120, | COIN , RING GOLD, WATCH STEEL, | IOWA IA, OHIO OH, | SMITH 69035, | ", {"ITEMS.DAT"}},
      {"header counts that disagree with the places", [&](FileFixture& fx) { patch32(items(fx), 5, 7); },
       "ITEMS.DAT: the header counts 7 records and 1 deleted, the file holds 3 and 1", kSeeded, {"ITEMS.DAT"}},
      {"a deleted count that disagrees with the places", [&](FileFixture& fx) { patch32(items(fx), 9, 2); },
       "ITEMS.DAT: the header counts 3 records and 2 deleted, the file holds 3 and 1", kSeeded, {"ITEMS.DAT"}},
      {"deleted chain in a loop", [&](FileFixture& fx) { patch32(items(fx), placeAt(FileId::Items, 3) + 1, 3); },
       "ITEMS.DAT record 3: the deleted chain leads on to record 3 again: a loop", kSeeded, {"ITEMS.DAT"}},
      {"deleted chain naming a live record", [&](FileFixture& fx) { patch32(items(fx), 33, 2); },
       "ITEMS.DAT: the header's first deleted record is 2, which is not marked deleted", kSeeded, {"ITEMS.DAT"}},
      {"deleted chain leading out of the file",
       [&](FileFixture& fx) { patch32(items(fx), placeAt(FileId::Items, 3) + 1, 9); },
       "ITEMS.DAT record 3: the deleted chain leads on to record 9, past the end of the file", kSeeded, {"ITEMS.DAT"}},
      {"a deleted record off the chain", [&](FileFixture& fx) { patch32(items(fx), 33, 0); },
       "ITEMS.DAT record 3: marked deleted but not on the deleted chain", kSeeded, {"ITEMS.DAT"}},
      {"an unreadable packed decimal", [&](FileFixture& fx) { patch(items(fx), fieldAt(ITM::VALUE, 1), {0x00, 0x0A}); },
       "ITEMS.DAT record 1: ITM:VALUE cannot be read (00 0A 01 20)",
       "BED 300, CHAIR 45, LAMP 0, | COIN , RING GOLD, WATCH STEEL, | IOWA IA, OHIO OH, | SMITH 69035, | ",
       {"ITEMS.DAT"}},
      {"a birth date outside the calendar", [&](FileFixture& fx) { patch32(fx.path("ADDRESS.DAT"), fieldAt(ADD::BIRTH_DATE, 1), 200000); },
       "ADDRESS.DAT record 1: ADD:BIRTH_DATE cannot be read (40 0D 03 00)",
       "BED 300, CHAIR 45, LAMP 120, | COIN , RING GOLD, WATCH STEEL, | IOWA IA, OHIO OH, | SMITH 0, | ",
       {"ADDRESS.DAT"}},
      {"a status this program never writes", [&](FileFixture& fx) { patch(items(fx), placeAt(FileId::Items, 2), {0x41}); },
       "ITEMS.DAT record 2: status 0x41 is not one this program writes", kSeeded, {"ITEMS.DAT"}},
      {"a counted place that was never written",
       [&](FileFixture& fx) {
         // The file ends at place 5, so this lengthens it by one whole place of zero bytes.
         cutTo(items(fx), placeAt(FileId::Items, 6));
         // Both counts are raised to fit the longer file, 4 records and 1 deleted in 5 places;
         // otherwise the new place would be taken for an addition that never finished.
         patch32(items(fx), 5, 4);
         patch32(items(fx), 25, 5);
       },
       "ITEMS.DAT record 5: all zero bytes: a place never written", kSeeded, {"ITEMS.DAT"}},
      {"a stored key definition not the file's own", [&](FileFixture& fx) { patch(items(fx), 85 + 6 * 27 + 17, {0x30}); },
       "ITEMS.DAT: the key definition is not that of ITM:ITEM_KEY (the start-up refuses it: INVALID KEY DECLARATION)",
       kSeeded, {"ITEMS.DAT"}},
      {"a damaged record name in the header", [&](FileFixture& fx) { patch(items(fx), 37, {'X'}); },
       "ITEMS.DAT: header bytes 37 to 48 (record name) are not this file's", kSeeded, {"ITEMS.DAT"}},
      {"more whole places than the header counts", [&](FileFixture& fx) { patch32(items(fx), 25, 2); },
       "ITEMS.DAT: holds 4 whole record places, the header counts only 2", kSeeded, {"ITEMS.DAT"}},
      {"an addition that never finished",
       [&](FileFixture& fx) { cutTo(items(fx), placeAt(FileId::Items, 5) + 50); },
       "ITEMS.DAT: 50 bytes after record place 4: an addition that never finished", kSeeded, {"ITEMS.DAT"}},
      {"a whole place after the counted ones, never counted",
       [&](FileFixture& fx) { cutTo(items(fx), placeAt(FileId::Items, 6)); },
       "ITEMS.DAT: 104 bytes after record place 4: an addition that never finished", kSeeded, {"ITEMS.DAT"}},
      {"two states with one key",
       [&](FileFixture& fx) { patch(fx.path("STATE.DAT"), fieldAt(STA::STATE, 2), {'O', 'H', 'I', 'O', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'O', 'H'}); },
       "STATE.DAT record 2: the same STA:STATE_KEY as record 1, which that key refuses",
       "BED 300, CHAIR 45, LAMP 120, | COIN , RING GOLD, WATCH STEEL, | OHIO OH, | SMITH 69035, | ", {"STATE.DAT"}},
  };
  for (const Damage& c : cases) expectFoundAndRepaired(c);
}

// Key files are mended without keeping a copy, since the records give them again, while a changed
// data, memo or journal file has its original kept. A memo link that names a wrong slot is
// cleared, so WATCH loses STEEL but stays; the slot's owner, RING, keeps GOLD.
TEST(CheckAndRepair, KeyAndMemoFileDamageIsFoundAndRepaired) {
  const Damage cases[] = {
      {"key file from before an addition",
       [&](FileFixture& fx) {
         // The old key file is put back after an addition that ended normally, so the key file
         // alone is behind. SOFA took the deleted place 3, hence the record number in the finding.
         const auto keys = fileBytes(fx.path("ITEMS.K01"));
         addItem(fx.reopened(FileId::Items), "SOFA", "DEN");
         fx.file().close();
         writeFileBytes(fx.path("ITEMS.K01"), keys);
       },
       "ITEMS.K01: record 3 is missing",
       "BED 300, CHAIR 45, LAMP 120, SOFA 0, | COIN , RING GOLD, WATCH STEEL, | IOWA IA, OHIO OH, | SMITH 69035, | ", {}},
      {"key file from before a deletion",
       [&](FileFixture& fx) {
         // The reverse of the case above: the old key file still lists CHAIR, record 2, which the
         // data file has since marked deleted.
         const auto keys = fileBytes(fx.path("ITEMS.K01"));
         RecordFile& f = fx.reopened(FileId::Items);
         f.getByNumber(2);
         f.remove();
         f.close();
         writeFileBytes(fx.path("ITEMS.K01"), keys);
       },
       "ITEMS.K01: lists record 2, which is deleted",
       "BED 300, LAMP 120, | COIN , RING GOLD, WATCH STEEL, | IOWA IA, OHIO OH, | SMITH 69035, | ", {}},
      {"an addition noted in the journal that never reached the data file",
       [&](FileFixture& fx) {
         // The data file goes back to its state before the addition, while the journal, left by a
         // run that never closed, still notes it. The repair must make the change again, so SOFA
         // appears in the expected contents.
         const auto before = fileBytes(items(fx));
         addItem(fx.reopened(FileId::Items), "SOFA", "DEN");
         // Closing here would end the run normally, and the journal would have no change left to
         // make again.
         fx.drop();  // the run ends without closing
         writeFileBytes(items(fx), before);
       },
       "ITEMS.JNL: the last run did not end normally; the next start makes its 1 noted change again and builds "
       "the key file anew",
       "BED 300, CHAIR 45, LAMP 120, SOFA 0, | COIN , RING GOLD, WATCH STEEL, | IOWA IA, OHIO OH, | SMITH 69035, | ",
       {"ITEMS.DAT", "ITEMS.JNL"}},
      {"a memo link to another record's slot",
       [&](FileFixture& fx) { patch32(valuables(fx), placeAt(FileId::Valuable, 2) + 1, 1); },
       "VALUABLE.DAT record 2: its memo link names slot 1, which belongs to record 1",
       "BED 300, CHAIR 45, LAMP 120, | COIN , RING GOLD, WATCH , | IOWA IA, OHIO OH, | SMITH 69035, | ",
       {"VALUABLE.DAT", "VALUABLE.MEM"}},
      {"a memo link past the memo file",
       [&](FileFixture& fx) { patch32(valuables(fx), placeAt(FileId::Valuable, 2) + 1, 9); },
       "VALUABLE.DAT record 2: its memo link names slot 9, past the end of VALUABLE.MEM",
       "BED 300, CHAIR 45, LAMP 120, | COIN , RING GOLD, WATCH , | IOWA IA, OHIO OH, | SMITH 69035, | ",
       {"VALUABLE.DAT", "VALUABLE.MEM"}},
      {"a memo free chain naming a slot in use", [&](FileFixture& fx) { patch32(fx.path("VALUABLE.MEM"), 2, 1); },
       "VALUABLE.MEM: the first free slot is 1, which is not free", kSeeded, {"VALUABLE.MEM"}},
      {"a memo slot of a foreign status",
       [&](FileFixture& fx) { patch(fx.path("VALUABLE.MEM"), 6 + 2 * kMemoSlotLength, {0x77}); },
       "VALUABLE.MEM slot 3: status 0x77 is neither in use nor free", kSeeded, {"VALUABLE.MEM"}},
      {"memo file missing", [&](FileFixture& fx) { std::filesystem::remove(fx.path("VALUABLE.MEM")); },
       "VALUABLE.MEM: missing (the start-up refuses VALUABLE.DAT without it: MEMO FILE NOT FOUND)",
       "BED 300, CHAIR 45, LAMP 120, | COIN , RING , WATCH , | IOWA IA, OHIO OH, | SMITH 69035, | ", {"VALUABLE.DAT"}},
      {"memo file without its data file", [&](FileFixture& fx) { std::filesystem::remove(valuables(fx)); },
       "VALUABLE.MEM: there is no VALUABLE.DAT beside it; the start-up would make both anew",
       "BED 300, CHAIR 45, LAMP 120, | | IOWA IA, OHIO OH, | SMITH 69035, | ", {"VALUABLE.MEM"}},
  };
  for (const Damage& c : cases) expectFoundAndRepaired(c);
}

// In both cases the check before and the check after must give the same single line: what the
// repair cannot mend it must go on reporting, not drop from its result.
TEST(Repair, LeavesFilesThatTheProgramCannotOpenAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void(FileFixture&)> damage;
    const char* found;
  } cases[] = {
      {"another record layout", [](FileFixture& fx) { patch(fx.path("ITEMS.DAT"), 85 + 2 * 27 + 21, {9}); },
       "ITEMS.DAT: field definition 3 is not that of ITM:VALUE\n"},
      {"a key file that is a link",
       [](FileFixture& fx) {
         // The key file is moved and linked under its old name, so its content is still good and
         // the link itself is the one fault. The target is relative and resolves within the same
         // directory.
         std::filesystem::rename(fx.path("ITEMS.K01"), fx.path("elsewhere"));
         std::filesystem::create_symlink("elsewhere", fx.path("ITEMS.K01"));
       },
       "ITEMS.K01: a symbolic link, which the program does not open\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFixture fx;
    seed(fx);
    c.damage(fx);
    const auto damaged = snapshot(fx.dir.path());
    const DirectoryRepair repair = repairDirectory(fx.dir.path(), fx.clock);
    EXPECT_EQ(joined(repair.before.lines()), c.found);
    EXPECT_FALSE(repair.ok());
    EXPECT_EQ(joined(repair.after.lines()), c.found);
    // The files of a register are left together: even where the key file is at fault, the line
    // names ITEMS.DAT.
    EXPECT_NE(joined(repair.done).find("ITEMS.DAT: left as it is, with the files beside it, as the program cannot open it\n"), std::string::npos);
    EXPECT_EQ(snapshot(fx.dir.path()).at("ITEMS.DAT"), damaged.at("ITEMS.DAT"));
  }
}

TEST(Repair, SaysWhatItDid) {
  FileFixture fx;
  seed(fx);
  // Place 4, BED, is lost. Of the three whole places left, the third is deleted, so the header is
  // set to 2 records.
  cutTo(fx.path("ITEMS.DAT"), placeAt(FileId::Items, 4) + 40);
  patch32(fx.path("VALUABLE.DAT"), placeAt(FileId::Valuable, 2) + 1, 1);
  const DirectoryRepair repair = repairDirectory(fx.dir.path(), fx.clock);
  // The whole report is compared, order included: each kept original is named before the changes
  // to its file, and the key files come last, for all eight registers and not just the two
  // damaged.
  EXPECT_EQ(joined(repair.done),
            "ITEMS.DAT: the original is kept as ITEMS.DAT.damaged-20261222-103000\n"
            "ITEMS.DAT: cut short: the 3 whole record places kept, place 4 dropped (40 bytes of place 4 were there)\n"
            "ITEMS.DAT: the header's counts set to the 2 records it holds\n"
            "VALUABLE.DAT: the original is kept as VALUABLE.DAT.damaged-20261222-103000\n"
            "VALUABLE.MEM: the original is kept as VALUABLE.MEM.damaged-20261222-103000\n"
            "VALUABLE.DAT: the memo links of record 2 cleared, as they named slots not their own\n"
            "VALUABLE.MEM: the free chain made again from the slots no record owns\n"
            "built anew from the records: ITEMS.K01, ROOMS.K01, VALUABLE.K01, PAPERS.K01, LOCATION.K01, "
            "PAPER_T.K01, ADDRESS.K01, STATE.K01\n");
}

// The repair names as many bytes of an unfinished addition as the check counted, a whole
// place as well as a part one, and counts in the singular where there is one.
TEST(Repair, SaysTheCheckedCountsOfWhatItMends) {
  // 104 bytes, as the unfinished addition in the data file cases shows.
  const size_t stored = fileDef(FileId::Items).storedRecordLength();
  // Both texts are searched for as parts of the report, so other lines may stand around them.
  struct Case {
    const char* name;
    std::function<void(FileFixture&)> damage;
    std::string checked, repaired;
  } cases[] = {
      {"a whole place after the counted ones",
       [&](FileFixture& fx) {
         std::vector<uint8_t> b = fileBytes(fx.path("ITEMS.DAT"));
         // Filled with 0x01 and not with zeros, to show that an uncounted place after the last is
         // dropped even when it is not blank.
         b.resize(b.size() + stored, 0x01);
         writeFileBytes(fx.path("ITEMS.DAT"), b);
       },
       "ITEMS.DAT: " + std::to_string(stored) + " bytes after record place 4: an addition that never finished",
       "ITEMS.DAT: the " + std::to_string(stored) + " bytes of an addition that never finished dropped"},
      {"part of a place", [&](FileFixture& fx) { cutTo(fx.path("ITEMS.DAT"), placeAt(FileId::Items, 5) + 20); },
       "ITEMS.DAT: 20 bytes after record place 4: an addition that never finished",
       "ITEMS.DAT: the 20 bytes of an addition that never finished dropped"},
      {"a header that counts one record", [&](FileFixture& fx) { patch32(fx.path("STATE.DAT"), 5, 1); },
       "STATE.DAT: the header counts 1 record and 0 deleted, the file holds 2 and 0",
       "STATE.DAT: the header's counts set to the 2 records it holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFixture fx;
    seed(fx);
    c.damage(fx);
    const DirectoryRepair repair = repairDirectory(fx.dir.path(), fx.clock);
    EXPECT_NE(joined(repair.before.lines()).find(c.checked), std::string::npos) << joined(repair.before.lines());
    EXPECT_NE(joined(repair.done).find(c.repaired), std::string::npos) << joined(repair.done);
    EXPECT_TRUE(repair.ok());
  }
}

TEST(Check, AFloodOfOneKindShowsAFewLinesAndCountsTheRest) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Rooms);
  for (int i = 0; i < 25; ++i) {
    f.clearBlank();
    f.buffer().setText(ROM::ROOM, "ROOM" + std::to_string(i));
    f.add();
  }
  f.close();
  fx.drop();
  // A missing key file would be no more than a note, so one that is valid but has no entries takes
  // its place; each of the 25 records then counts as a difference.
  std::filesystem::remove(fx.path("ROOMS.K01"));
  KeyIndex empty(fileDef(FileId::Rooms).keyLength() + 4);
  RealFileIo io;
  ASSERT_TRUE(empty.build(fx.path("ROOMS.K01"), io, 0, nullptr, "", "").ok());
  empty.close();
  const FileCheck check = checkFile(fileDef(FileId::Rooms), fx.dir.path());
  // The count covers all the differences, though the lines are limited: ten are shown and an
  // eleventh gives the rest, 25 - 10 = 15.
  EXPECT_EQ(check.problems, 25u);
  ASSERT_EQ(check.lines.size(), 11u);
  EXPECT_EQ(check.lines.front(), "ROOMS.K01: record 1 is missing");
  EXPECT_EQ(check.lines.back(), "ROOMS.K01: 15 more differences between the key file and the records");
}

// Random bytes written over a data, memo or key file, which may also be cut short: the check
// never fails to finish, and after the repair it is clean unless a header is past saving.
TEST(CheckAndRepair, RandomDamageIsRepairedOrNamedPastSaving) {
  // The seed is fixed and this generator's sequence is set by the C++ standard, so a failing round
  // comes back on the next run.
  std::mt19937 random(20261222);
  const char* targets[] = {"ITEMS.DAT", "VALUABLE.DAT", "VALUABLE.MEM", "STATE.DAT", "ITEMS.K01"};
  for (int round = 0; round < 40; ++round) {
    FileFixture fx;
    seed(fx);
    const std::string target = targets[round % 5];
    // Forty rounds over five targets give each file eight turns.
    std::vector<uint8_t> bytes = fileBytes(fx.path(target));
    // One to four bytes are overwritten. A hit may land where it does no harm or write the value
    // already there, so the test does not demand that the damage be found.
    for (int hits = 1 + static_cast<int>(random() % 4); hits > 0; --hits)
      bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    // About one round in four also cuts the file, to any length from 0 to one byte less than it
    // had.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    writeFileBytes(fx.path(target), bytes);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + target);

    const DirectoryRepair repair = repairDirectory(fx.dir.path(), fx.clock);
    // A separate check, not the repair's own view of its result; coming this far also shows that
    // damaged chains did not keep the repair running for ever.
    const DirectoryCheck after = checkDirectory(fx.dir.path());
    for (const FileCheck& f : after.files) {
      if (f.problems > 0) {
        // Problems may remain only in a file that the check itself calls unusable; a usable file
        // that still has one means the repair missed something.
        EXPECT_NE(f.findings.unusable, "") << joined(f.lines) << joined(repair.done);
      }
    }
  }
}

}  // namespace
}  // namespace domira::testing
