// `domira backup` beside `tar cf` of the same files followed by `sync -f` of the archive
// (tar does not flush; the backup does before it says done), on the same household items
// at each size. Both write the archive beside the other. Usage: backup_bench [--quick]
#include "data/layouts.h"
#include "item_sets.h"
#include "side_by_side.h"

int main(int argc, char** argv) {
  bench::printHeader();
  const bench::fs::path out = bench::fs::temp_directory_path() / ("domira-bench-backup-" + std::to_string(::getpid()));
  bench::fs::create_directories(out);
  const std::string ours = (out / "ours.tar").string(), peer = (out / "peer.tar").string();
  for (const bench::Size& size : bench::sizes(argc, argv)) {
    const std::string dir = bench::itemsDirectory(size.count);
    // The files a backup of a clean directory holds: the data files, then the memo files.
    std::vector<std::string> tar = {"tar", "cf", peer, "-C", dir};
    for (const domira::FileDef& def : domira::kFiles) tar.emplace_back(def.diskName);
    for (const domira::FileDef& def : domira::kFiles)
      if (def.hasMemo) tar.push_back(domira::siblingName(def, ".MEM"));
    const bench::Figures f = bench::compare(
        [&] { return bench::runProgram({DOMIRA_PROGRAM, "-d", dir, "backup", ours}); },
        [&] {
          const bench::Measure written = bench::runProgram(tar);
          const bench::Measure flushed = bench::runProgram({"sync", "-f", peer});
          return bench::Measure{written.seconds + flushed.seconds, std::max(written.peakAnonKb, flushed.peakAnonKb)};
        });
    bench::printRow("`backup`", size.name, f, "`tar cf` + `sync -f`", "<= 1.0; flat memory");
  }
  bench::fs::remove_all(out);
  return 0;
}
