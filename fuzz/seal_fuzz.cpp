// The key file's seal, what the start reads to trust a key file without reading it all. A
// file set closed cleanly has the end of its key file changed by the input: the start must
// either trust it or rebuild it, and in both cases list every record of the data file.
//
// Input: byte 0 chooses the layout (mod 8); the rest is laid over the key file's last bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "data/layouts.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "pc/memory_file_io.h"

using namespace domira;
using namespace domira::fuzzing;
namespace fs = std::filesystem;

namespace {

constexpr size_t kLiveRecords = 7;

struct Closed {
  std::vector<uint8_t> data, memo, keys;
};

fs::path pathOf(const FileDef& def, const char* extension) { return workDirectory() / siblingName(def, extension); }

const Closed& closedFiles(const FileDef& def) {
  static std::map<FileId, Closed> files;
  auto found = files.find(def.id);
  if (found != files.end()) return found->second;
  MemoryFileIo io;
  {
    RecordFile f(def, workDirectory(), &io);
    f.setSyncWrites(false);
    f.create();
    for (size_t i = 0; i < kLiveRecords; ++i) {
      f.clearBlank();
      setKey(f, "RECORD " + std::to_string(i));
      f.add();
    }
    f.close();
  }
  Closed c;
  c.data = *io.bytesOf(workDirectory() / std::string(def.diskName));
  if (const auto* memo = io.bytesOf(pathOf(def, ".MEM"))) c.memo = *memo;
  std::ifstream in(pathOf(def, ".K01"), std::ios::binary);
  c.keys.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return files.emplace(def.id, std::move(c)).first->second;
}

}  // namespace

std::vector<std::string> fuzzSeeds() {
  std::vector<std::string> seeds;
  for (int which = 0; which < kFileCount; ++which) {
    const Closed& c = closedFiles(kFiles[which]);
    const size_t tail = std::min<size_t>(c.keys.size(), 64);
    seeds.push_back(std::string(1, static_cast<char>(which)) + std::string(c.keys.end() - static_cast<long>(tail), c.keys.end()));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const FileDef& def = kFiles[data[0] % kFileCount];
  const Closed& c = closedFiles(def);
  std::vector<uint8_t> keys = c.keys;
  const size_t over = std::min(size - 1, keys.size());
  std::copy(data + 1, data + 1 + over, keys.end() - static_cast<long>(over));
  std::ofstream(pathOf(def, ".K01"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(keys.data()), static_cast<std::streamsize>(keys.size()));
  MemoryFileIo io;
  io.put(workDirectory() / std::string(def.diskName), c.data);
  if (def.hasMemo) io.put(pathOf(def, ".MEM"), c.memo);

  RecordFile f(def, workDirectory(), &io);
  f.setSyncWrites(false);
  f.open();
  if (f.errorCode() == file_error::RebuildKeys) f.build();
  if (f.errorCode() != 0) {
    std::fprintf(stderr, "a cleanly closed file refused over its key file: %s\n", f.errorText().c_str());
    std::abort();
  }
  size_t keyed = 0;
  f.setToKeyStart();
  for (; !f.eof() && keyed <= kLiveRecords; ++keyed) f.next();
  if (f.errorCode() != 0 || keyed != kLiveRecords) {
    std::fprintf(stderr, "key order lists %zu of %zu records (%s)\n", keyed, kLiveRecords, f.errorText().c_str());
    std::abort();
  }
  f.close();
  return 0;
}
