// An import of 100,000 household items from CSV (as `domira import csv items` does it:
// read, check every value, add all as one flushed commit) beside SQLite inserting the
// same rows, read from the same text, into a table with an index on the same key, in one
// transaction. Both flush to disk as they normally do (SQLite: journal DELETE,
// synchronous FULL). Each side runs in a fresh directory three times; the fastest run
// counts. Usage: import_bench [rows, default 100000]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/register_files.h"
#include "exchange/csv.h"
#include "exchange/imports.h"
#include "data/layouts.h"

using namespace domira::exchange;

namespace {

using namespace domira;
namespace fs = std::filesystem;
using Timer = std::chrono::steady_clock;

constexpr int kRuns = 3;

std::string householdCsv(long rows) {
  static const char* const kRooms[] = {"KITCHEN", "LIVING ROOM", "BEDROOM", "GARAGE", "BASEMENT", "ATTIC", "STUDY"};
  std::string text = "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\r\n";
  char row[160];
  for (long i = 0; i < rows; ++i) {
    const long n = (i * 7919) % rows;  // out of key order, as a household adds them
    std::snprintf(row, sizeof row, "%s,ITEM %09ld,%ld,MODEL-1,SERIAL-%010ld,12/89\r\n", kRooms[n % 7], n, n % 100000, n);
    text += row;
  }
  return text;
}

fs::path freshDirectory(const char* name) {
  const fs::path dir = fs::temp_directory_path() / (std::string("domira-import-bench-") + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

double seconds(Timer::time_point since) { return std::chrono::duration<double>(Timer::now() - since).count(); }

struct DomiraTimes {
  double whole, reading;  // reading: the text read and every value checked, before any write
};

DomiraTimes domiraImport(const std::string& csv, size_t expected) {
  const fs::path dir = freshDirectory("domira");
  const auto start = Timer::now();
  double reading = 0;
  {
    ImportPlan plan = csvImportPlan(fileDef(FileId::Items), csv);
    CommandFile items(fileDef(FileId::Items), dir, CommandFile::Missing::Create, stderr);
    checkDuplicates(plan, items);
    if (!plan.faults.empty() || plan.records.size() != expected) {
      std::fprintf(stderr, "import_bench: the import found faults\n");
      std::exit(2);
    }
    reading = seconds(start);
    addAll(items, plan.records);
  }
  const DomiraTimes took{seconds(start), reading};
  fs::remove_all(dir);
  return took;
}

double sqliteImport(const std::string& csv) {
  const fs::path dir = freshDirectory("sqlite");
  const auto start = Timer::now();
  sqlite3* db = nullptr;
  sqlite3_open((dir / "items.db").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA synchronous=FULL; CREATE TABLE items(room TEXT, item TEXT, value INTEGER, model_no TEXT, "
               "ser_no TEXT, dop INTEGER); CREATE INDEX item_key ON items(item COLLATE NOCASE, room COLLATE NOCASE);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
  CsvReader reader(csv, 64 * 1024);
  reader.next();  // the header
  while (const auto row = reader.next()) {
    for (int c = 0; c < 6; ++c) {
      const std::string& cell = row->cells[static_cast<size_t>(c)];
      if (c == 2) sqlite3_bind_int64(insert, c + 1, std::atoll(cell.c_str()));
      else if (c == 5) sqlite3_bind_int64(insert, c + 1, std::atoll(cell.c_str()) * 100 + std::atoll(cell.c_str() + 3));
      else sqlite3_bind_text(insert, c + 1, cell.data(), static_cast<int>(cell.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "import_bench: %s\n", sqlite3_errmsg(db));
    std::exit(2);
  }
  sqlite3_close(db);
  const double took = seconds(start);
  fs::remove_all(dir);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::string csv = householdCsv(rows);
  double domira = 1e9, reading = 0, sqlite = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const DomiraTimes times = domiraImport(csv, static_cast<size_t>(rows));
    if (times.whole < domira) domira = times.whole, reading = times.reading;
    sqlite = std::min(sqlite, sqliteImport(csv));
  }
  std::printf("import of %ld items from %.1f MB of CSV, fastest of %d runs:\n", rows, csv.size() / 1e6, kRuns);
  std::printf("  domira import csv items     %8.3f s  (%.2f us a row)\n", domira, domira * 1e6 / rows);
  std::printf("    of which reading, checking %6.3f s\n", reading);
  std::printf("  SQLite, one transaction     %8.3f s  (%.2f us a row)\n", sqlite, sqlite * 1e6 / rows);
  std::printf("  ratio domira / SQLite       %8.2f\n", domira / sqlite);
  return 0;
}
