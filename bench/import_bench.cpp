// `domira import csv items` of a CSV file into an empty register beside the sqlite3 shell's
// `.import` of the same file into an empty table with an index on the same key, at each
// size; each side starts from nothing in every turn, its empty register or table made
// untimed. Both flush as they normally do. Also the key file an import leaves beside the
// one BUILD makes of the same records.
// Usage: import_bench [--quick]
#include "item_sets.h"
#include "side_by_side.h"

int main(int argc, char** argv) {
  bench::printHeader();
  for (const bench::Size& size : bench::sizes(argc, argv)) {
    const std::string csv = bench::itemsCsv(size.count);
    const bench::fs::path dir = bench::scratchPlace("import"), db = bench::scratchPlace("import-db");
    const auto ours = [&] {
      bench::fs::remove_all(dir);
      bench::fs::create_directories(dir);
      {
        domira::RecordFile items(domira::fileDef(domira::FileId::Items), dir);
        items.create();
        items.close();
      }
      return bench::runProgram({DOMIRA_PROGRAM, "-d", dir, "import", "csv", "items", csv});
    };
    const auto peer = [&] {
      bench::fs::remove(db);
      bench::runProgram({"sqlite3", db, std::string(bench::kItemsTable) + bench::kItemsIndex});
      return bench::runProgram({"sqlite3", db, ".import --csv --skip 1 " + csv + " items"});
    };
    const bench::Figures f = bench::compare(ours, peer);
    bench::printRow("`import csv items`", size.name, f, "`sqlite3 .import` into an indexed table",
                    "<= 1.0, <= 32 MB anon");

    // The key file as the last import left it, beside one built anew from its records.
    const auto imported = bench::fs::file_size(dir / "ITEMS.K01");
    {
      domira::RecordFile items(domira::fileDef(domira::FileId::Items), dir);
      bench::fs::remove(dir / "ITEMS.K01");
      items.build();
      items.close();
    }
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.2f (%.1f MB / %.1f MB)",
                  static_cast<double>(imported) / static_cast<double>(bench::fs::file_size(dir / "ITEMS.K01")),
                  static_cast<double>(imported) / 1048576.0,
                  static_cast<double>(bench::fs::file_size(dir / "ITEMS.K01")) / 1048576.0);
    bench::printFigure("key file after `import csv items` / rebuilt", size.name, ratio, "BUILD of the same records",
                       "<= 1.2");
    bench::fs::remove_all(dir);
    bench::fs::remove(db);
  }
  return 0;
}
