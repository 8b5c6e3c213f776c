// A save with every flush on, beside the least a save can cost on the same disk and beside
// SQLite, in one run:
//  - ADD and PUT (a field changed) on ITEMS.DAT of 1,000 items, each flushed before it
//    returns, as the program saves;
//  - one raw pwrite of a record's bytes into a file of the same size, then fsync (and
//    fdatasync), the floor of any durable save;
//  - SQLite in WAL mode with synchronous=FULL: one INSERT, and one UPDATE, per
//    transaction into a table with an index on the same key.
// Each figure is the median of its saves, after a few that warm up. The flushes of each
// save are counted where the engine makes them (the data, memo and journal files); the key
// file makes none in a save after the first of a run (see files/key_index.h).
// Usage: save_bench [directory on the disk to measure, default the temporary directory]
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "files/record_file.h"
#include "household_items.h"
#include "pc/file_io.h"

namespace {

using namespace domira;
namespace fs = std::filesystem;
using Timer = std::chrono::steady_clock;

constexpr int kSaves = 300;
constexpr int kWarmUp = 20;
constexpr uint32_t kItems = 1000;

// The real file system, counting the flushes.
class CountingFileIo : public RealFileIo {
 public:
  long flushes = 0;
  int sync(int fd) override {
    ++flushes;
    return RealFileIo::sync(fd);
  }
};

struct Figure {
  double medianMicros = 0;
  double flushesPerSave = 0;
};

void fail(const std::string& what) {
  std::fprintf(stderr, "save_bench: %s\n", what.c_str());
  std::exit(2);
}

// One kind of save, ready to be made again and again.
struct Saver {
  const char* name;
  std::function<void(int)> save;
  const long* flushes = nullptr;  // counted flushes, where they are counted
  std::vector<double> micros{};
  long flushesCounted = 0;
};

// The savers take turns, one save each, so that whatever else the disk does at a moment
// falls on all of them alike; the first kWarmUp rounds are not counted.
void measure(std::vector<Saver*>& savers) {
  for (int i = 0; i < kWarmUp + kSaves; ++i)
    for (Saver* s : savers) {
      const long flushesBefore = s->flushes ? *s->flushes : 0;
      const auto start = Timer::now();
      s->save(i);
      const double us = std::chrono::duration<double, std::micro>(Timer::now() - start).count();
      if (i < kWarmUp) continue;
      s->micros.push_back(us);
      if (s->flushes) s->flushesCounted += *s->flushes - flushesBefore;
    }
}

Figure figureOf(Saver& s) {
  std::nth_element(s.micros.begin(), s.micros.begin() + kSaves / 2, s.micros.end());
  return {s.micros[kSaves / 2], static_cast<double>(s.flushesCounted) / kSaves};
}

// ITEMS.DAT of kItems items, open with every flush on.
struct DomiraItems {
  CountingFileIo io;  // outlives the file
  RecordFile items;
  explicit DomiraItems(const fs::path& dir) : items(fileDef(FileId::Items), dir, &io) {
    items.setSyncWrites(false);
    items.create();
    addHouseholdItems(items, kItems);
    items.close();
    items.setSyncWrites(true);
    items.open();
    if (items.errorCode() != 0) fail(items.errorText());
  }
  ~DomiraItems() { items.close(); }
  void add(int i) {
    char name[36];
    std::snprintf(name, sizeof name, "SAVED ITEM %09d", i);
    items.clearBlank();
    items.buffer().setText(ITM::ROOM, "DEN");
    items.buffer().setText(ITM::ITEM, name);
    items.buffer().setNumber(ITM::VALUE, i);
    items.add();
    if (items.errorCode() != 0) fail(items.errorText());
  }
  void put(int i) {
    items.getByNumber(static_cast<uint32_t>(i % kItems) + 1);
    items.buffer().setNumber(ITM::VALUE, i);
    items.put();
    if (items.errorCode() != 0) fail(items.errorText());
  }
};

// A file of kItems records' bytes, each save one record written over and flushed.
struct RawFile {
  int fd = -1;
  size_t record = static_cast<size_t>(fileDef(FileId::Items).storedRecordLength());
  std::vector<uint8_t> bytes = std::vector<uint8_t>(record * kItems, ' ');
  explicit RawFile(const fs::path& path) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
      fail("cannot make " + path.string());
  }
  ~RawFile() { ::close(fd); }
  void save(int i, bool fullSync) {
    bytes[0] = static_cast<uint8_t>(i);
    const off_t at = static_cast<off_t>((static_cast<size_t>(i) * 7919 % kItems) * record);
    if (::pwrite(fd, bytes.data(), record, at) != static_cast<ssize_t>(record)) fail("pwrite");
    if ((fullSync ? ::fsync(fd) : ::fdatasync(fd)) != 0) fail("fsync");
  }
};

// SQLite in WAL mode, synchronous=FULL, a table of kItems rows with an index on the key.
struct SqliteItems {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  std::string record;
  explicit SqliteItems(const fs::path& path) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite3_open");
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
         "CREATE TABLE items(k BLOB, record BLOB); CREATE INDEX by_key ON items(k);");
    RecordBuffer r(fileDef(FileId::Items));
    record.assign(r.bytes().begin(), r.bytes().end());
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE items SET record = ? WHERE rowid = ?", -1, &update, nullptr);
    exec("BEGIN");
    for (uint32_t n = 0; n < kItems; ++n) add("ITEM " + std::to_string(n), n);
    exec("COMMIT");
  }
  ~SqliteItems() {
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
  }
  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  }
  void step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE || sqlite3_changes(db) != 1) fail(sqlite3_errmsg(db));
    sqlite3_reset(s);
  }
  // Each row written differs from the one before: SQLite writes nothing for an unchanged row.
  void add(const std::string& key, int i) {
    record[0] = static_cast<char>(i);
    sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
    step(insert);
  }
  void put(int i) {
    record[0] = static_cast<char>(i / kItems + 1);  // not the byte the row was added with
    sqlite3_bind_blob(update, 1, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 2, i % kItems + 1);
    step(update);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path root = base / ("domira-save-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "add");
  fs::create_directories(root / "put");
  Figure rawFsync, rawDatasync, add, put, sqliteInsert, sqliteUpdate;
  {
    RawFile raw(root / "RAW.DAT");
    DomiraItems adding(root / "add"), putting(root / "put");
    SqliteItems sqlite(root / "items.db");
    Saver savers[] = {
        {"raw pwrite + fsync", [&](int i) { raw.save(i, true); }},
        {"raw pwrite + fdatasync", [&](int i) { raw.save(i, false); }},
        {"ADD", [&](int i) { adding.add(i); }, &adding.io.flushes},
        {"PUT", [&](int i) { putting.put(i); }, &putting.io.flushes},
        {"SQLite INSERT", [&](int i) { sqlite.add("SAVED ITEM " + std::to_string(i), i); }},
        {"SQLite UPDATE", [&](int i) { sqlite.put(i); }},
    };
    std::vector<Saver*> all;
    for (Saver& s : savers) all.push_back(&s);
    measure(all);
    rawFsync = figureOf(savers[0]);
    rawDatasync = figureOf(savers[1]);
    add = figureOf(savers[2]);
    put = figureOf(savers[3]);
    sqliteInsert = figureOf(savers[4]);
    sqliteUpdate = figureOf(savers[5]);
  }
  fs::remove_all(root);

  std::printf("a save with every flush on, on %s (median of %d, taking turns; microseconds):\n", base.c_str(), kSaves);
  std::printf("%-44s %9s %8s %12s\n", "", "median", "flushes", "against raw");
  auto row = [&](const char* what, const Figure& f, const char* flushes) {
    char counted[16];
    std::snprintf(counted, sizeof counted, "%.2f", f.flushesPerSave);
    std::printf("%-44s %9.1f %8s %12.2f\n", what, f.medianMicros, flushes ? flushes : counted,
                f.medianMicros / rawFsync.medianMicros);
  };
  row("raw pwrite + fsync", rawFsync, "1");
  row("raw pwrite + fdatasync", rawDatasync, "1");
  row("ADD", add, nullptr);
  row("PUT", put, nullptr);
  row("SQLite WAL, synchronous=FULL: INSERT", sqliteInsert, "");
  row("SQLite WAL, synchronous=FULL: UPDATE", sqliteUpdate, "");
  std::printf("(goal: at most 2 flushes and at most 1.5 times one raw pwrite + fsync, ahead of SQLite)\n");
  const bool met = add.flushesPerSave <= 2 && put.flushesPerSave <= 2 &&
                   add.medianMicros <= 1.5 * rawFsync.medianMicros && put.medianMicros <= 1.5 * rawFsync.medianMicros &&
                   add.medianMicros < sqliteInsert.medianMicros && put.medianMicros < sqliteUpdate.medianMicros;
  return met ? 0 : 1;
}
