// The change journal's notes as the start after a crash reads them. A run of saves,
// deletes and a batch that never ended is cut off while the files are open; the input is
// then the journal the start finds beside the data file of that moment: the start must
// make the changes it can vouch for or refuse the file, never crash, and a file it opened
// must close cleanly and open again without a word.
//
// Input: byte 0 chooses the layout (mod 8); the rest is the journal.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "data/layouts.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "pc/clock.h"
#include "pc/memory_file_io.h"

using namespace domira;
using namespace domira::fuzzing;
namespace fs = std::filesystem;

namespace {

struct Moment {
  std::vector<uint8_t> data, memo, journal, keys;
};

fs::path pathOf(const FileDef& def, const char* extension) { return workDirectory() / siblingName(def, extension); }

std::vector<uint8_t> bytesOnDisk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of `def` in the middle of a run that did not end.
const Moment& momentOf(const FileDef& def) {
  static std::map<FileId, Moment> moments;
  auto found = moments.find(def.id);
  if (found != moments.end()) return found->second;
  MemoryFileIo io;
  Moment m;
  {
    RecordFile f(def, workDirectory(), &io);
    f.setSyncWrites(false);
    f.create();
    for (int i = 0; i < 6; ++i) {
      f.clearBlank();
      setKey(f, "RECORD " + std::to_string(i));
      if (def.hasMemo) f.buffer().setMemo("MEMO " + std::to_string(i));
      f.add();
    }
    f.close();
    f.open();
    f.setToKeyStart();
    f.next();
    f.remove();
    f.beginBatch();
    for (int i = 0; i < 3; ++i) {
      f.clearBlank();
      setKey(f, "BATCH " + std::to_string(i));
      f.add();
    }
    const auto* data = io.bytesOf(workDirectory() / std::string(def.diskName));
    const auto* memo = io.bytesOf(pathOf(def, ".MEM"));
    const auto* journal = io.bytesOf(pathOf(def, ".JNL"));
    if (data) m.data = *data;
    if (memo) m.memo = *memo;
    if (journal) m.journal = *journal;
    m.keys = bytesOnDisk(pathOf(def, ".K01"));
    f.abandonBatch();
    f.close();
  }
  return moments.emplace(def.id, std::move(m)).first->second;
}

}  // namespace

std::vector<std::string> fuzzSeeds() {
  std::vector<std::string> seeds;
  for (int which = 0; which < kFileCount; ++which) {
    const Moment& m = momentOf(kFiles[which]);
    seeds.push_back(std::string(1, static_cast<char>(which)) + std::string(m.journal.begin(), m.journal.end()));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const FileDef& def = kFiles[data[0] % kFileCount];
  const Moment& m = momentOf(def);
  MemoryFileIo io;
  io.put(workDirectory() / std::string(def.diskName), m.data);
  if (def.hasMemo) io.put(pathOf(def, ".MEM"), m.memo);
  io.put(pathOf(def, ".JNL"), {data + 1, data + size});
  std::ofstream(pathOf(def, ".K01"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(m.keys.data()), static_cast<std::streamsize>(m.keys.size()));

  FixedClock clock{ClockReading{{2026, 12, 25}, 0}};
  {
    RecordFile f(def, workDirectory(), &io);
    f.useClock(clock);
    f.setSyncWrites(false);
    f.open();
    if (f.errorCode() == file_error::RebuildKeys) f.build();
    if (f.errorCode() != 0) return 0;
    walk(f);
    f.close();
  }
  RecordFile again(def, workDirectory(), &io);
  again.setSyncWrites(false);
  again.open();
  if (again.errorCode() != 0) {
    std::fprintf(stderr, "reopened after a clean close: %s\n", again.errorText().c_str());
    std::abort();
  }
  return 0;
}
