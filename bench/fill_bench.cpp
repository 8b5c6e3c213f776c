// Filling ITEMS.DAT with 1,000,000 household items by ADD, one at a time as the program
// adds them (each with its own commit to the key file and its note in the journal), with
// fsync off, beside SQLite inserting the same records under the same key values into a
// table with an index on the key, all in one transaction, with sync off too.
// Usage: fill_bench [items, default 1000000]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/layouts.h"
#include "files/record_file.h"
#include "household_items.h"

namespace {

using namespace domira;
namespace fs = std::filesystem;
using Timer = std::chrono::steady_clock;

double seconds(Timer::time_point since) { return std::chrono::duration<double>(Timer::now() - since).count(); }

void fail(const std::string& what) {
  std::fprintf(stderr, "fill_bench: %s\n", what.c_str());
  std::exit(2);
}

// The two fills take turns, a thousand records at a time, so that whatever else the
// machine does at a moment falls on both alike; each side's time is the sum of its turns.
struct Times {
  double domira = 0, sqlite = 0;
};

Times fill(const fs::path& root, uint32_t count) {
  Times t;
  const fs::path dir = root / "domira";
  fs::create_directories(dir);
  auto start = Timer::now();
  RecordFile items(fileDef(FileId::Items), dir);
  items.setSyncWrites(false);
  items.create();
  t.domira += seconds(start);

  start = Timer::now();
  sqlite3* db = nullptr;
  if (sqlite3_open((root / "items.db").c_str(), &db) != SQLITE_OK) fail("sqlite3_open");
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  };
  exec("PRAGMA synchronous=OFF; CREATE TABLE items(k BLOB, record BLOB); CREATE INDEX by_key ON items(k); BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?)", -1, &insert, nullptr);
  RecordBuffer r(fileDef(FileId::Items));
  t.sqlite += seconds(start);

  constexpr uint32_t kTurn = 1000;
  for (uint32_t from = 0; from < count; from += kTurn) {
    const uint32_t to = std::min(count, from + kTurn);
    start = Timer::now();
    for (uint32_t i = from; i < to; ++i) {
      householdItem(items.buffer(), i, count);
      items.add();
      if (items.errorCode() != 0) fail(items.errorText());
    }
    t.domira += seconds(start);
    start = Timer::now();
    for (uint32_t i = from; i < to; ++i) {
      householdItem(r, i, count);
      const std::string key = r.keyValue();
      sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 2, r.bytes().data(), static_cast<int>(r.bytes().size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) fail(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
    t.sqlite += seconds(start);
  }
  start = Timer::now();
  items.close();
  t.domira += seconds(start);
  start = Timer::now();
  sqlite3_finalize(insert);
  exec("COMMIT");
  sqlite3_close(db);
  t.sqlite += seconds(start);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t count = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  if (count == 0) {
    std::fprintf(stderr, "usage: fill_bench [items, default 1000000]\n");
    return 2;
  }
  const fs::path root = fs::temp_directory_path() / ("domira-fill-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const Times t = fill(root, count);
  const double domira = t.domira, sqlite = t.sqlite;
  fs::remove_all(root);
  std::printf("filling %u items, fsync off:\n", count);
  std::printf("  by ADD, one at a time          %7.2f s\n", domira);
  std::printf("  SQLite, one transaction        %7.2f s\n", sqlite);
  std::printf("  ratio                          %7.2f (goal: below 1)\n", domira / sqlite);
  return domira < sqlite ? 0 : 1;
}
