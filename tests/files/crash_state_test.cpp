// Power cuts at every flush of a scripted session: saves, a key change, deletes, memo
// edits, an import, a backup restored into a new directory and started on, a repair. The
// recording file layer rebuilds the files as a power cut could leave them at each flush
// (what was flushed; none, every prefix and random subsets of the writes since; a write
// torn at its sectors; names durable only once their directory is flushed); the program
// starts on each, and then
//  - nothing crashes, hangs or refuses to start;
//  - every operation that said done is whole, the one in flight whole or absent, and
//    nothing never saved appears;
//  - check finds no problem after the start.
//
// A few states per flush in CI; DOMIRA_CRASH_STATES=N takes N random and N torn cuts per
// flush, DOMIRA_CRASH_SEED=S another seed (the seed is printed, and named on failure).
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iostream>
#include <set>

#include "exchange/backup_archive.h"
#include "exchange/csv_import.h"
#include "exchange/imports.h"
#include "exchange/register_files.h"
#include "file_fixture.h"
#include "files/file_check.h"
#include "files/file_repair.h"
#include "testing/recording_file_io.h"

namespace domira::testing {
namespace {

// A directory in memory where the system has one: thousands of states are written.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "domira-crash-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  void empty() {
    for (const auto& e : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(e.path());
  }

 private:
  std::filesystem::path path_;
};

// What the registers the session changes hold: each record's bytes and its memo.
using Model = std::map<FileId, std::multiset<std::string>>;
constexpr FileId kWatched[] = {FileId::Items, FileId::Valuable};

std::string described(const RecordBuffer& b) {
  std::string s(b.bytes().begin(), b.bytes().end());
  return b.def().hasMemo ? s + "|" + trimmed(b.memo()) : s;
}

// Where the session is: how many operations have said done, and in which directory.
struct Phase {
  size_t done;
  std::filesystem::path directory;
  bool damaged;  // an addition cut off from outside waits for the repair
};

class Session {
 public:
  RecordingFileIo io;
  FixedClock clock{ClockReading{{2026, 12, 22}, 3780000}};
  ScratchDirectory first, second, archive;
  std::vector<Model> models{Model{}};  // after each operation that said done
  std::vector<Phase> phases;

  void run() {
    at(first.path());
    start();
    addItem("DEN", "LAMP");
    addItem("DEN", "CHAIR");
    addItem("HALL", "CLOCK");
    addValuable("RING", "GOLD");
    addValuable("WATCH", "");
    addValuable("COINS", "ALBUM");
    change(FileId::Items, "CHAIR", [](RecordBuffer& b) { b.setText(ITM::ITEM, "ARMCHAIR"); });  // a key change
    remove(FileId::Items, "LAMP");
    change(FileId::Valuable, "RING", [](RecordBuffer& b) { b.setMemo("SILVER"); });
    change(FileId::Valuable, "COINS", [](RecordBuffer& b) { b.setMemo(""); });
    change(FileId::Valuable, "WATCH", [](RecordBuffer& b) { b.setMemo("STEEL BAND"); });
    end();

    // Many beside the records there (the key file built anew at the commit), then one
    // (its key entry put into the key file).
    importItems("ROOM,ITEM\r\nATTIC,TRUNK\r\nATTIC,SLED\r\nGARAGE,BIKE\r\nGARAGE,SAW\r\nKITCHEN,KETTLE\r\nKITCHEN,POT\r\n");
    importItems("ROOM,ITEM\r\nPORCH,SWING\r\n");

    start();
    remove(FileId::Items, "SLED");
    addValuable("TIARA", "CROWN");
    remove(FileId::Valuable, "RING");  // its memo slot freed
    end();

    restoreInto(second.path());
    start();  // the journals are made here: a backup holds none
    addItem("STUDY", "DESK");
    change(FileId::Valuable, "TIARA", [](RecordBuffer& b) { b.setMemo("A CROWN OF PEARLS"); });
    change(FileId::Items, "DESK", [](RecordBuffer& b) { b.setText(ITM::ROOM, "OFFICE"); });
    addValuable("BROOCH", "SILVER");  // into the freed slot
    end();

    // An addition cut off by something outside the program, mended by a repair.
    tornAddition();
    repair();

    start();
    addItem("CELLAR", "WINE RACK");
    end();
    io.crashPoint();
  }

 private:
  std::map<FileId, std::unique_ptr<RecordFile>> open_;
  std::filesystem::path directory_;
  bool damaged_ = false;

  void at(const std::filesystem::path& directory) {
    directory_ = directory;
    tag();
  }
  void tag() {
    phases.push_back({models.size() - 1, directory_, damaged_});
    io.setTag(static_cast<int>(phases.size() - 1));
  }
  // An operation said done: what the files now hold.
  void done(Model next) {
    models.push_back(std::move(next));
    tag();
  }

  RecordFile& file(FileId id) { return *open_.at(id); }

  void start() {
    for (const FileDef& def : kFiles) {
      auto f = std::make_unique<RecordFile>(def, directory_, &io);
      f->useClock(clock);
      f->open();
      if (f->errorCode() == file_error::FileNotFound) f->create();
      if (f->errorCode() == file_error::RebuildKeys) f->build();
      ASSERT_EQ(f->errorText(), "") << def.diskName;
      open_[def.id] = std::move(f);
    }
  }
  void end() {
    for (auto& [id, f] : open_) f->close();
    open_.clear();
  }

  void added(RecordFile& f) {
    ASSERT_EQ(f.errorText(), "");
    Model m = models.back();
    m[f.def().id].insert(described(f.buffer()));
    done(std::move(m));
  }
  void addItem(std::string_view room, std::string_view item) {
    RecordFile& f = file(FileId::Items);
    f.clearBlank();
    f.buffer().setText(ITM::ROOM, room);
    f.buffer().setText(ITM::ITEM, item);
    f.add();
    added(f);
  }
  void addValuable(std::string_view name, std::string_view memo) {
    RecordFile& f = file(FileId::Valuable);
    f.clearBlank();
    f.buffer().setText(VAL::VALUABLE, name);
    f.buffer().setMemo(memo);
    f.add();
    added(f);
  }
  // Finds the record whose second (items) or first field reads `name`, in record order.
  void find(RecordFile& f, std::string_view name) {
    const FieldRef field = f.def().id == FileId::Items ? ITM::ITEM : VAL::VALUABLE;
    f.setToRecordOrder();
    while (!f.eof()) {
      f.next();
      ASSERT_EQ(f.errorText(), "");
      if (trimmed(f.buffer().text(field)) == name) return;
    }
    FAIL() << name << " not found";
  }
  void change(FileId id, std::string_view name, const std::function<void(RecordBuffer&)>& edit) {
    RecordFile& f = file(id);
    find(f, name);
    Model m = models.back();
    m[id].erase(m[id].find(described(f.buffer())));
    edit(f.buffer());
    f.put();
    ASSERT_EQ(f.errorText(), "");
    m[id].insert(described(f.buffer()));
    done(std::move(m));
  }
  void remove(FileId id, std::string_view name) {
    RecordFile& f = file(id);
    find(f, name);
    Model m = models.back();
    m[id].erase(m[id].find(described(f.buffer())));
    f.remove();
    ASSERT_EQ(f.errorText(), "");
    done(std::move(m));
  }

  // `import csv items`, as the command does it.
  void importItems(std::string_view csv) {
    std::FILE* quiet = std::fopen("/dev/null", "w");
    Model m = models.back();
    {
      const exchange::ImportOptions options;
      exchange::CsvSource source(fileDef(FileId::Items), exchange::CsvSource::InMemory{}, std::string(csv), options);
      const exchange::ImportRun run{fileDef(FileId::Items), directory_, "items.csv", quiet, quiet, {}, &io};
      ASSERT_EQ(exchange::runImport(run, source, options), exchange::kImportDone);
      // What it added, as the same reader gives it.
      exchange::CsvSource again(fileDef(FileId::Items), exchange::CsvSource::InMemory{}, std::string(csv), options);
      exchange::SourceRecord row;
      while (again.next(row)) {
        RecordBuffer record(fileDef(FileId::Items));
        record.clearBlank();
        for (const exchange::SourceValue& v : row.values)
          for (const exchange::Column& column : exchange::columnsOf(fileDef(FileId::Items)))
            if (column.name == v.column) {
              ASSERT_EQ(exchange::storeValue(record, column, v.value, false), "");
            }
        m[FileId::Items].insert(described(record));
      }
    }
    std::fclose(quiet);
    done(std::move(m));
  }

  // `backup`, then `restore` into a new directory, which the session goes on in.
  void restoreInto(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const std::string& name : exchange::backedUpFileNames())
      if (exchange::isPresent(directory_ / name)) names.push_back(name);
    const std::filesystem::path tar = archive.path() / "household.tar";
    exchange::writeBackup(directory_, names, tar, OwnFiles{});
    exchange::restoreBackup(tar, directory);
    io.adopt(directory);
    at(directory);
  }

  void tornAddition() {
    const int fd = io.open(directory_ / "ITEMS.DAT", OpenMode::Existing);
    ASSERT_GE(fd, 0);
    const int64_t size = io.size(fd);
    const std::vector<uint8_t> half(fileDef(FileId::Items).storedRecordLength() / 2, 0x01);
    ASSERT_EQ(io.write(fd, half.data(), half.size(), static_cast<uint64_t>(size)), static_cast<long>(half.size()));
    damaged_ = true;
    tag();
    io.sync(fd);
    io.close(fd);
  }

  void repair() {
    const DirectoryRepair r = repairDirectory(directory_, clock, &io);
    ASSERT_TRUE(r.ok());
    damaged_ = false;
    tag();
  }
};

int fromEnvironment(const char* name, int otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : otherwise;
}

// Starts on the files as the start-up does; what went wrong, or empty.
// `notice` gets what the start said it repaired.
std::string startOn(const std::filesystem::path& directory, Clock& clock, Model& found, std::string& notice) {
  std::string wrong;
  std::vector<std::unique_ptr<RecordFile>> files;
  for (const FileDef& def : kFiles) {
    auto f = std::make_unique<RecordFile>(def, directory);
    f->useClock(clock);
    try {
      f->open();
    } catch (const InvalidRecordDeclaration& e) {
      return std::string("the start stopped: ") + e.what();
    }
    if (f->errorCode() == file_error::FileNotFound) f->create();
    if (f->errorCode() == file_error::RebuildKeys) f->build();
    if (f->errorCode() != file_error::None) return "the start refused " + std::string(def.diskName) + ": " + f->errorText();
    if (const std::string n = f->repairNotice(); !n.empty()) notice += (notice.empty() ? "" : "; ") + n;
    files.push_back(std::move(f));
  }
  for (FileId id : kWatched) {
    RecordFile& f = *files[static_cast<size_t>(id)];
    std::multiset<std::string>& records = found[id];
    f.setToRecordOrder();
    while (!f.eof()) {
      f.next();
      if (f.errorCode() != file_error::None) return "a read of " + f.diskName() + " failed: " + f.errorText();
      records.insert(described(f.buffer()));
    }
    if (records.empty()) found.erase(id);
  }
  for (auto& f : files) f->close();
  return wrong;
}

std::string differences(const Model& found, const Model& expected) {
  std::string s;
  for (FileId id : kWatched) {
    const auto none = std::multiset<std::string>{};
    const auto& a = found.count(id) ? found.at(id) : none;
    const auto& b = expected.count(id) ? expected.at(id) : none;
    for (const std::string& r : a)
      if (!b.count(r)) s += "\n  never saved: " + trimmed(r);
    for (const std::string& r : b)
      if (!a.count(r)) s += "\n  lost: " + trimmed(r);
  }
  return s;
}

TEST(CrashStates, EveryPowerCutOfASessionStartsWholeAndChecksClean) {
  // In CI two cuts per flush, drawn from every prefix, a random subset and a torn write;
  // by hand every prefix and N of each of the others.
  const int perFlush = fromEnvironment("DOMIRA_CRASH_STATES", 0);
  const auto seed = static_cast<uint64_t>(fromEnvironment("DOMIRA_CRASH_SEED", 20261225));
  std::cout << "crash states: seed " << seed << ", " << perFlush << " random and torn cuts per flush\n";
  std::mt19937_64 random(seed);

  // The check reads key files through copies in the temporary directory: in memory too.
  ScratchDirectory temporary;
  setenv("TMPDIR", temporary.path().c_str(), 1);
  Session session;
  session.run();
  if (::testing::Test::HasFatalFailure()) return;
  // Empty models read back as no entry.
  for (Model& m : session.models) std::erase_if(m, [](const auto& e) { return e.second.empty(); });

  ScratchDirectory state;
  size_t states = 0, failures = 0;
  const auto& points = session.io.crashPoints();
  for (size_t p = 0; p < points.size(); ++p) {
    const CrashPoint& point = points[p];
    const Phase& phase = session.phases[static_cast<size_t>(point.tag)];
    std::vector<PowerCut> cuts = RecordingFileIo::cutsOf(point, std::max(perFlush, 1), std::max(perFlush, 1), random);
    if (perFlush == 0) {
      std::shuffle(cuts.begin(), cuts.end(), random);
      cuts.resize(std::min<size_t>(cuts.size(), 2));
    }
    for (const PowerCut& cut : cuts) {
      ++states;
      state.empty();
      RecordingFileIo::rebuild(point, cut, phase.directory, state.path());
      Model found;
      std::string notice;
      std::string wrong = startOn(state.path(), session.clock, found, notice);
      // A power cut is an expected end: the start mends it quietly. (Only the addition
      // cut off from outside is damage, which the start repairs and says so.)
      if (wrong.empty() && !notice.empty() && !phase.damaged) wrong = "the start said it repaired: " + notice;
      if (wrong.empty()) {
        const Model& before = session.models[phase.done];
        const bool inFlight = phase.done + 1 < session.models.size();
        if (found != before && !(inFlight && found == session.models[phase.done + 1]))
          wrong = "not the files after operation " + std::to_string(phase.done) + " nor after the next:" +
                  differences(found, inFlight ? session.models[phase.done + 1] : before);
      }
      if (wrong.empty()) {
        const DirectoryCheck check = checkDirectory(state.path());
        if (!check.clean()) {
          wrong = "check after the start: " + check.summary();
          for (const std::string& line : check.lines()) wrong += "\n  " + line;
        }
      }
      if (!wrong.empty() && ++failures <= 10)
        ADD_FAILURE() << "seed " << seed << ", flush " << p << " of " << points.size() << " (after operation "
                      << phase.done << "), " << cut.describe() << ":\n" << wrong;
    }
  }
  std::cout << "crash states: " << states << " states at " << points.size() << " flushes, " << failures
            << " failed\n";
  EXPECT_EQ(failures, 0u);
}

}  // namespace
}  // namespace domira::testing
