// The archive reader of restore over any bytes: it restores a whole backup into the empty
// target or refuses, and writes nothing anywhere else.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/layouts.h"
#include "exchange/backup_archive.h"
#include "exchange/failure.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

using namespace domira;
using namespace domira::exchange;
using namespace domira::fuzzing;
namespace fs = std::filesystem;

namespace {

// Directory iteration has no fixed order, so the names are sorted; otherwise two lists of an
// unchanged directory could compare unequal. Subdirectories are not entered.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> fuzzSeeds() {
  const fs::path home = workDirectory() / "seed-home";
  fs::remove_all(home);
  fs::create_directories(home);
  for (int which = 0; which < kFileCount; ++which) {
    RecordFile f(kFiles[which], home);
    f.setSyncWrites(false);
    f.create();
    f.clearBlank();
    setKey(f, "ONE RECORD");
    f.add();
    f.close();
  }
  const fs::path archive = workDirectory() / "seed.tar";
  writeBackup(home, backedUpFileNames(), archive, OwnFiles{});
  std::ifstream in(archive, std::ios::binary);
  std::string whole(std::istreambuf_iterator<char>(in), {});
  fs::remove_all(home);
  fs::remove(archive);
  // The second seed keeps only the first 1024 bytes, so inputs also start from an archive that
  // breaks off early.
  return {whole, whole.substr(0, 1024)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path room = workDirectory() / "restore";
  fs::remove_all(room);
  const fs::path target = room / "target";
  fs::create_directories(target);
  const fs::path archive = room / "in.tar";
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // restoreBackup opens the archive.
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Taken once archive and target exist, so it holds "in.tar" and "target"; a name added or lost
  // after the restore shows as a difference.
  const std::vector<std::string> around = entriesOf(room);
  try {
    // Only CommandFailed counts as a refusal; another exception type leaves this function uncaught
    // and ends the run.
    restoreBackup(archive, target);
  } catch (const CommandFailed&) {
    if (!entriesOf(target).empty()) {
      std::fprintf(stderr, "a refused restore left files in the target\n");
      std::abort();
    }
  }
  if (entriesOf(room) != around) {
    std::fprintf(stderr, "restore wrote beside its target\n");
    std::abort();
  }
  return 0;
}
