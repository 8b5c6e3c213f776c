// BUILD (the key file made anew from the records) beside SQLite's CREATE INDEX on the same
// rows and key, both without flushing (journal and sync off for SQLite, writes not flushed
// for the program), each in a fresh copy. Usage: build_bench [--quick]
#include "item_sets.h"
#include "side_by_side.h"

int main(int argc, char** argv) {
  bench::printHeader();
  for (const bench::Size& size : bench::sizes(argc, argv)) {
    const bench::fs::path dir = bench::scratchPlace("build"), db = bench::scratchPlace("build.db");
    const bench::Figures f = bench::compare(
        [&] {
          return bench::runForked(
              [&] {
                domira::RecordFile items(domira::fileDef(domira::FileId::Items), dir);
                items.setSyncWrites(false);
                items.build();
                if (items.errorCode() != 0) std::exit(2);
              },
              [&] {
                bench::copyOf(bench::itemsDirectory(size.count), dir);
                bench::fs::remove(dir / "ITEMS.K01");
              });
        },
        [&] {
          sqlite3* s = nullptr;
          return bench::runForked(
              [&] {
                bench::sqliteOrExit(s, bench::kItemsIndex);
                sqlite3_close(s);
              },
              [&] {
                bench::copyOf(bench::itemsDatabase(size.count), db);
                sqlite3_open(db.c_str(), &s);
                bench::sqliteOrExit(s, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; DROP INDEX item_key;");
              });
        });
    bench::printRow("key file rebuild (BUILD)", size.name, f, "SQLite `CREATE INDEX`", "<= 0.4; <= 64 MB");
    bench::fs::remove_all(dir);
    bench::fs::remove(db);
  }
  return 0;
}
