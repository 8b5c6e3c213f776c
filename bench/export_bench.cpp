// `domira export csv items` beside `sqlite3 -csv` selecting the same rows in the order of
// the same key, at each size, both written to /dev/null; and at 100,000 items `export
// xlsx` beside `export csv` of the same register. The data directory is a copy of the
// set, since opening it may write its seal again. Usage: export_bench [--quick]
#include "item_sets.h"
#include "side_by_side.h"

namespace {

constexpr const char* kInKeyOrder =
    "select room, item, value, model_no, ser_no, dop from items order by item collate nocase, room collate nocase";

}  // namespace

int main(int argc, char** argv) {
  bench::printHeader();
  for (const bench::Size& size : bench::sizes(argc, argv)) {
    const std::string dir = bench::copyOf(bench::itemsDirectory(size.count), bench::scratchPlace("export"));
    const std::string db = bench::itemsDatabase(size.count);
    const auto csv = [&] { return bench::runProgram({DOMIRA_PROGRAM, "-d", dir, "export", "csv", "items"}); };
    const bench::Figures f = bench::compare(csv, [&] { return bench::runProgram({"sqlite3", "-csv", db, kInKeyOrder}); });
    bench::printRow("`export csv items`", size.name, f, "`sqlite3 -csv ... order by` the key", "<= 1.0, flat memory");
    if (size.count == 100000) {
      const std::string xlsx = bench::scratchPlace("export-xlsx").string() + ".xlsx";
      const bench::Figures x = bench::compare(
          [&] { return bench::runProgram({DOMIRA_PROGRAM, "-d", dir, "export", "xlsx", "items", "-o", xlsx}); }, csv);
      bench::printRow("`export xlsx items`", size.name, x, "`export csv items`", "(a figure)");
      bench::fs::remove(xlsx);
    }
    bench::fs::remove_all(dir);
  }
  return 0;
}
