// `domira check` beside SQLite's `pragma integrity_check` (the sqlite3 shell) on the same
// household items, at each size: both read every record and every index entry and say
// whether they agree. Usage: check_bench [--quick]
#include "item_sets.h"
#include "side_by_side.h"

int main(int argc, char** argv) {
  bench::printHeader();
  for (const bench::Size& size : bench::sizes(argc, argv)) {
    const std::string dir = bench::itemsDirectory(size.count), db = bench::itemsDatabase(size.count);
    const bench::Figures f = bench::compare([&] { return bench::runProgram({DOMIRA_PROGRAM, "-d", dir, "check"}); },
                                            [&] { return bench::runProgram({"sqlite3", db, "pragma integrity_check"}); });
    bench::printRow("`check`", size.name, f, "`sqlite3` `pragma integrity_check`", "<= 1.0");
  }
  return 0;
}
