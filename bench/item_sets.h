// The same household items three ways, for the benchmarks that set the program beside a
// peer: a data directory of the program (ITEMS.DAT with its key file), an SQLite database
// holding the same rows with an index on the same key, and the rows as CSV. Each is made
// once per size and kept under $TMPDIR/domira-bench-sets (made whole under a temporary
// name, then renamed), so that a run of every benchmark makes each only once. They are
// never changed: a benchmark that changes one works on a copy (copyOf()).
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "household_items.h"

namespace bench {

namespace fs = std::filesystem;

// Raise when what the sets hold changes, so that old ones are made again.
constexpr int kSetsVersion = 1;

inline fs::path setsRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp ? tmp : "/tmp") / ("domira-bench-sets-" + std::to_string(kSetsVersion));
}

// Makes `target` by `make(scratch)` unless it exists, under a temporary name first.
template <typename Make>
fs::path madeOnce(const fs::path& target, Make make) {
  if (fs::exists(target)) return target;
  fs::create_directories(target.parent_path());
  const fs::path scratch = target.string() + ".making-" + std::to_string(::getpid());
  fs::remove_all(scratch);
  // Made in a child, so that the memory it takes is not the benchmark's (nor that of the
  // programs it starts, which begin as a copy of it).
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid == 0) {
    make(scratch);
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(2);
  fs::rename(scratch, target);
  return target;
}

// Item `i` of `count` as a CSV row that `import csv items` takes (ROOM,ITEM,VALUE,MODEL_NO,
// SER_NO,DOP), the same values as householdItem() sets.
inline std::string itemCsvRow(uint32_t i, uint32_t count) {
  static const char* const kRooms[] = {"KITCHEN", "LIVING ROOM", "BEDROOM", "GARAGE", "BASEMENT", "ATTIC", "STUDY"};
  const uint32_t n = static_cast<uint32_t>((uint64_t{i} * 7919u) % count);
  char row[160];
  std::snprintf(row, sizeof row, "%s,ITEM %09u,%u,MODEL-1,SERIAL-0000000001,12/89\r\n", kRooms[n % 7], n, n % 100000);
  return row;
}

// A data directory with ITEMS.DAT of `count` items and its key file, and the other seven
// files empty.
inline fs::path itemsDirectory(long count) {
  return madeOnce(setsRoot() / ("items-" + std::to_string(count)), [&](const fs::path& dir) {
    fs::create_directories(dir);
    // Added in memory (/dev/shm where there is one), where each key commit costs little.
    const fs::path shm = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path scratch = shm / ("domira-bench-fill-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    {
      domira::RecordFile items(domira::fileDef(domira::FileId::Items), scratch);
      items.setSyncWrites(false);
      items.create();
      domira::addHouseholdItems(items, static_cast<uint32_t>(count));
      items.close();
    }
    fs::copy_file(scratch / "ITEMS.DAT", dir / "ITEMS.DAT");
    fs::remove_all(scratch);
    domira::RecordFile items(domira::fileDef(domira::FileId::Items), dir);
    items.build();
    if (items.errorCode() != 0) {
      std::fprintf(stderr, "bench: BUILD: %s\n", items.errorText().c_str());
      std::exit(2);
    }
    items.close();
    for (const domira::FileDef& def : domira::kFiles) {
      if (def.id == domira::FileId::Items) continue;
      domira::RecordFile empty(def, dir);
      empty.create();
      empty.close();
    }
  });
}

// The rows as a CSV file with its header line.
inline fs::path itemsCsv(long count) {
  return madeOnce(setsRoot() / ("items-" + std::to_string(count) + ".csv"), [&](const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\n";
    for (long i = 0; i < count; ++i) out << itemCsvRow(static_cast<uint32_t>(i), static_cast<uint32_t>(count));
  });
}

// The columns and the index of the SQLite peer: the key (ITEM, then ROOM, with case
// folded as the program folds it) as an index.
inline constexpr const char* kItemsTable =
    "CREATE TABLE items(room TEXT, item TEXT, value INTEGER, model_no TEXT, ser_no TEXT, dop INTEGER);";
inline constexpr const char* kItemsIndex = "CREATE INDEX item_key ON items(item COLLATE NOCASE, room COLLATE NOCASE);";

inline void sqliteOrExit(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "bench: SQLite: %s\n", error ? error : "?");
    std::exit(2);
  }
}

// An SQLite database of the same rows with the index built, inserted by one prepared
// statement in one transaction.
inline fs::path itemsDatabase(long count) {
  return madeOnce(setsRoot() / ("items-" + std::to_string(count) + ".db"), [&](const fs::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::exit(2);
    sqliteOrExit(db, kItemsTable);
    sqliteOrExit(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?, 'MODEL-1', 'SERIAL-0000000001', 1289)", -1, &insert,
                       nullptr);
    static const char* const kRooms[] = {"KITCHEN", "LIVING ROOM", "BEDROOM", "GARAGE", "BASEMENT", "ATTIC", "STUDY"};
    for (long i = 0; i < count; ++i) {
      const uint32_t n = static_cast<uint32_t>((uint64_t(i) * 7919u) % static_cast<uint64_t>(count));
      char item[36];
      std::snprintf(item, sizeof item, "ITEM %09u", n);
      sqlite3_bind_text(insert, 1, kRooms[n % 7], -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, item, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 3, n % 100000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqliteOrExit(db, "COMMIT");
    sqliteOrExit(db, kItemsIndex);
    sqlite3_close(db);
  });
}

// A fresh copy of a set (a directory or a file) to change, in `into`, replacing what was there.
inline fs::path copyOf(const fs::path& set, const fs::path& into) {
  fs::remove_all(into);
  if (fs::is_directory(set)) fs::copy(set, into, fs::copy_options::recursive);
  else fs::copy_file(set, into);
  return into;
}

// A scratch place of the benchmark's own, next to the sets (the same disk).
inline fs::path scratchPlace(const std::string& name) {
  fs::create_directories(setsRoot());
  return setsRoot() / ("scratch-" + name + "-" + std::to_string(::getpid()));
}

}  // namespace bench
