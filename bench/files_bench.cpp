// The record-file engine over ITEMS.DAT files of 1,000, 100,000 and 1,000,000 records:
// each single-record operation, BUILD beside SQLite's CREATE INDEX over the same key
// values, and a whole pass in record order beside `cat` of the same file.
//
// Runs with fsync switched off (the files are flushed only by the page cache), so that
// the figures are those of the engine, not of the disk.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "files/record_file.h"
#include "pc/clock.h"

namespace {

using namespace domira;
namespace fs = std::filesystem;

const FileDef& kItems = fileDef(FileId::Items);

std::string itemName(uint64_t i) {
  // Spread over the key space and not in record order, as typed descriptions would be.
  const uint64_t scrambled = (i * 2654435761u) % 1000003u;
  return "ITEM " + std::to_string(scrambled) + " " + std::to_string(i);
}
std::string roomName(uint64_t i) { return "ROOM " + std::to_string(i % 23); }

// A directory of generated files that lives as long as the benchmark program.
class BenchFiles {
 public:
  BenchFiles() {
    std::string pattern = (fs::temp_directory_path() / "domira-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
  }
  ~BenchFiles() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The directory holding an ITEMS.DAT of `records` records with its key file. The records
  // are written straight into the file and the key file is built from them.
  const fs::path& itemsOf(uint32_t records) {
    auto it = made_.find(records);
    if (it != made_.end()) return it->second;
    const fs::path dir = root_ / ("items-" + std::to_string(records));
    fs::create_directories(dir);
    {
      RecordFile f(kItems, dir);
      f.setSyncWrites(false);
      f.create();
      f.close();
    }
    writeRecords(dir / "ITEMS.DAT", records);
    fs::remove(dir / "ITEMS.K01");
    RecordFile f(kItems, dir);
    f.setSyncWrites(false);
    f.open();
    f.build();
    if (!f.errorText().empty()) std::abort();
    f.close();
    return made_[records] = dir;
  }

  const fs::path& root() const { return root_; }

 private:
  static void writeRecords(const fs::path& path, uint32_t records) {
    std::vector<uint8_t> header(static_cast<size_t>(kItems.firstRecordOffset()));
    {
      std::ifstream in(path, std::ios::binary);
      in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    }
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(5, records);   // number of records
    put32(25, records);  // highest record number
    put32(29, 1);        // lowest record number
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    RecordBuffer record(kItems);
    std::vector<char> chunk;
    for (uint32_t n = 1; n <= records; ++n) {
      record.clearBlank();
      record.setText(ITM::ITEM, itemName(n));
      record.setText(ITM::ROOM, roomName(n));
      record.setNumber(ITM::VALUE, n % 5000);
      record.setText(ITM::MODEL_NO, "M" + std::to_string(n % 977));
      chunk.push_back(0x01);
      chunk.insert(chunk.end(), 4, 0);
      chunk.insert(chunk.end(), record.bytes().begin(), record.bytes().end());
      if (chunk.size() > (1 << 20) || n == records) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
  }

  fs::path root_;
  std::map<uint32_t, fs::path> made_;
};

BenchFiles& files() {
  static BenchFiles f;
  return f;
}

// The file of the benchmark's size, open, with fsync off.
std::unique_ptr<RecordFile> openItems(benchmark::State& state) {
  const auto records = static_cast<uint32_t>(state.range(0));
  auto f = std::make_unique<RecordFile>(kItems, files().itemsOf(records));
  f->setSyncWrites(false);
  f->open();
  if (!f->errorText().empty()) state.SkipWithError(f->errorText().c_str());
  return f;
}

void setKeyOf(RecordFile& f, uint64_t n) {
  f.clearBlank();
  f.buffer().setText(ITM::ITEM, itemName(n));
  f.buffer().setText(ITM::ROOM, roomName(n));
}

void BM_Open(benchmark::State& state) {
  const fs::path& dir = files().itemsOf(static_cast<uint32_t>(state.range(0)));
  RecordFile f(kItems, dir);
  f.setSyncWrites(false);
  for (auto _ : state) {
    f.open();
    if (!f.errorText().empty()) state.SkipWithError(f.errorText().c_str());
    f.close();
  }
}

void BM_GetByKey(benchmark::State& state) {
  auto f = openItems(state);
  std::mt19937 random(1);
  for (auto _ : state) {
    setKeyOf(*f, random() % state.range(0) + 1);
    f->getByKey();
    benchmark::DoNotOptimize(f->pointer());
  }
  if (!f->errorText().empty()) state.SkipWithError(f->errorText().c_str());
}

void BM_SetThenNext15(benchmark::State& state) {
  auto f = openItems(state);
  std::mt19937 random(2);
  for (auto _ : state) {
    setKeyOf(*f, random() % state.range(0) + 1);
    f->setToKey(0);
    for (int i = 0; i < 15 && !f->eof(); ++i) f->next();
    benchmark::DoNotOptimize(f->pointer());
  }
}

void BM_Previous(benchmark::State& state) {
  auto f = openItems(state);
  std::mt19937 random(3);
  for (auto _ : state) {
    state.PauseTiming();
    setKeyOf(*f, random() % state.range(0) + 1);
    f->setToKey(0);
    state.ResumeTiming();
    if (!f->bof()) f->previous();
    benchmark::DoNotOptimize(f->pointer());
  }
}

// ADD, with each new record deleted again untimed so the file keeps its size.
void BM_Add(benchmark::State& state) {
  auto f = openItems(state);
  uint64_t n = state.range(0) + 1;
  for (auto _ : state) {
    setKeyOf(*f, n++);
    f->add();
    state.PauseTiming();
    if (!f->errorText().empty()) state.SkipWithError(f->errorText().c_str());
    f->remove();
    state.ResumeTiming();
  }
  f->close();
}

void BM_PutThatChangesTheKey(benchmark::State& state) {
  auto f = openItems(state);
  std::mt19937 random(4);
  uint64_t fresh = state.range(0) + 1;
  for (auto _ : state) {
    state.PauseTiming();
    f->getByNumber(random() % state.range(0) + 1);
    f->buffer().setText(ITM::ITEM, itemName(fresh++));
    state.ResumeTiming();
    f->put();
  }
  if (!f->errorText().empty()) state.SkipWithError(f->errorText().c_str());
  f->close();
}

// DELETE, with each deleted record added back untimed.
void BM_Delete(benchmark::State& state) {
  auto f = openItems(state);
  std::mt19937 random(5);
  for (auto _ : state) {
    state.PauseTiming();
    f->getByNumber(random() % state.range(0) + 1);
    state.ResumeTiming();
    f->remove();
    state.PauseTiming();
    f->add();
    state.ResumeTiming();
  }
  if (!f->errorText().empty()) state.SkipWithError(f->errorText().c_str());
  f->close();
}

void BM_Build(benchmark::State& state) {
  auto f = openItems(state);
  for (auto _ : state) {
    f->build();
    if (!f->errorText().empty()) state.SkipWithError(f->errorText().c_str());
  }
  state.counters["records"] = static_cast<double>(state.range(0));
}

// SQLite indexing the same key values (folded, full width, with the record number), in a
// table written beforehand, without journal or sync.
void BM_SqliteCreateIndex(benchmark::State& state) {
  const auto records = static_cast<uint32_t>(state.range(0));
  const fs::path db = files().root() / ("sqlite-" + std::to_string(records) + ".db");
  fs::remove(db);
  sqlite3* s = nullptr;
  sqlite3_open(db.c_str(), &s);
  sqlite3_exec(s, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE items(k BLOB, n INTEGER);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(s, "INSERT INTO items VALUES (?, ?)", -1, &insert, nullptr);
  RecordBuffer record(kItems);
  for (uint32_t n = 1; n <= records; ++n) {
    record.clearBlank();
    record.setText(ITM::ITEM, itemName(n));
    record.setText(ITM::ROOM, roomName(n));
    const std::string key = record.keyValue();
    sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, n);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    if (sqlite3_exec(s, "CREATE INDEX by_key ON items(k, n)", nullptr, nullptr, nullptr) != SQLITE_OK)
      state.SkipWithError(sqlite3_errmsg(s));
    state.PauseTiming();
    sqlite3_exec(s, "DROP INDEX by_key", nullptr, nullptr, nullptr);
    state.ResumeTiming();
  }
  sqlite3_close(s);
  state.counters["records"] = static_cast<double>(records);
}

// A totals pass: every record in record order, its value added up.
void BM_RecordOrderPass(benchmark::State& state) {
  auto f = openItems(state);
  for (auto _ : state) {
    int64_t total = 0;
    f->setToRecordOrder();
    while (!f->eof()) {
      f->next();
      total += f->buffer().number(ITM::VALUE);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["records"] = static_cast<double>(state.range(0));
}

// The same totals in the engine's one call for them, as the home inventory opens.
void BM_TotalInRecordOrder(benchmark::State& state) {
  auto f = openItems(state);
  for (auto _ : state) benchmark::DoNotOptimize(f->totalInRecordOrder(ITM::VALUE));
  state.counters["records"] = static_cast<double>(state.range(0));
}

void BM_CatOfTheSameFile(benchmark::State& state) {
  const fs::path file = files().itemsOf(static_cast<uint32_t>(state.range(0))) / "ITEMS.DAT";
  const std::string command = "cat '" + file.string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(100000)->Arg(1000000); }

BENCHMARK(BM_Open)->Apply(sizes);
BENCHMARK(BM_GetByKey)->Apply(sizes);
BENCHMARK(BM_SetThenNext15)->Apply(sizes);
BENCHMARK(BM_Previous)->Apply(sizes);
BENCHMARK(BM_Add)->Apply(sizes);
BENCHMARK(BM_PutThatChangesTheKey)->Apply(sizes);
BENCHMARK(BM_Delete)->Apply(sizes);
BENCHMARK(BM_Build)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteCreateIndex)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordOrderPass)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalInRecordOrder)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatOfTheSameFile)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("fsync", "off: changes reach the page cache only");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
