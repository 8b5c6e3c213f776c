// libFuzzer target: OPEN over arbitrary bytes. The input becomes a data file (and, for a
// file with a memo, its memo file); OPEN must refuse it, or open it, have its key file
// rebuilt when it asks for that, and then read, change and check it, without a crash,
// a read past the end of anything or an overwritten live record.
//
// Input: byte 0 chooses the file (even: ITEMS.DAT, odd: VALUABLE.DAT), bytes 1 and 2 give
// the length of the data file's bytes, which follow; the rest is the memo file.
//
// Built and run by fuzz/run (clang, -fsanitize=fuzzer,address,undefined); not part of the
// default build. `open_fuzz --make-seeds DIR` writes a few well-formed inputs to start from.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "files/record_file.h"
#include "pc/clock.h"

namespace {

using namespace domira;
namespace fs = std::filesystem;

const fs::path& workDirectory() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "domira-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

void writeBytes(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Live records as they were before any change, by record number.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> liveRecords(RecordFile& f) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
  f.setToRecordOrder();
  for (int guard = 0; !f.eof() && guard < 100000; ++guard) {
    f.next();
    if (f.errorCode() != 0) break;
    out.emplace_back(f.pointer(), std::vector<uint8_t>(f.buffer().bytes().begin(), f.buffer().bytes().end()));
  }
  return out;
}

void exercise(RecordFile& f, FieldRef name) {
  const auto before = liveRecords(f);
  f.setToKeyStart();
  for (int guard = 0; !f.eof() && guard < 100000; ++guard) {
    f.next();
    if (f.errorCode() != 0) break;
  }
  f.setToKeyEnd();
  if (!f.bof()) f.previous();
  // One addition: it must not land on a record that was there.
  f.clearBlank();
  f.buffer().setText(name, "FUZZ");
  f.buffer().setMemo("A MEMO");
  f.add();
  if (f.errorCode() == 0) {
    for (const auto& [number, bytes] : before)
      if (number == f.pointer()) std::abort();
    f.buffer().setMemo("");
    f.put();
    f.remove();
  }
  for (const auto& [number, bytes] : before) {
    f.getByNumber(number);
    if (f.errorCode() == 0 && !std::equal(bytes.begin(), bytes.end(), f.buffer().bytes().begin())) std::abort();
  }
  if (f.errorCode() == 0 && !f.consistencyProblems().empty()) {
    // A file repaired by BUILD and changed only by the engine must be consistent.
    std::fprintf(stderr, "%s", f.consistencyProblems().c_str());
    std::abort();
  }
}

void makeSeeds(const fs::path& dir) {
  fs::create_directories(dir);
  for (int which = 0; which < 2; ++which) {
    const FileDef& def = which ? fileDef(FileId::Valuable) : fileDef(FileId::Items);
    const fs::path files = workDirectory() / "seed";
    fs::remove_all(files);
    fs::create_directories(files);
    RecordFile f(def, files);
    f.create();
    for (int i = 0; i < 6; ++i) {
      f.clearBlank();
      f.buffer().setText(FieldRef{def.id, 0}, "RECORD " + std::to_string(i));
      f.buffer().setText(FieldRef{def.id, 1}, i % 2 ? "DEN" : "");
      f.buffer().setMemo(i % 3 ? "MEMO " + std::to_string(i) : "");
      f.add();
      if (i % 3 == 1) f.remove();
    }
    f.close();
    const std::string stem = which ? "VALUABLE" : "ITEMS";
    const std::vector<uint8_t> data = readBytes(files / (stem + ".DAT"));
    const std::vector<uint8_t> memo = which ? readBytes(files / (stem + ".MEM")) : std::vector<uint8_t>{};
    std::vector<uint8_t> input = {static_cast<uint8_t>(which), static_cast<uint8_t>(data.size()),
                                  static_cast<uint8_t>(data.size() >> 8)};
    input.insert(input.end(), data.begin(), data.end());
    input.insert(input.end(), memo.begin(), memo.end());
    writeBytes(dir / ("seed-" + stem), input.data(), input.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i + 1 < *argc; ++i) {
    if (std::strcmp((*argv)[i], "--make-seeds") == 0) {
      makeSeeds((*argv)[i + 1]);
      std::exit(0);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool valuable = data[0] & 1;
  const FileDef& def = valuable ? fileDef(FileId::Valuable) : fileDef(FileId::Items);
  const size_t dataLength = std::min<size_t>(size - 3, data[1] | data[2] << 8);
  const fs::path& dir = workDirectory();
  for (const char* name : {"ITEMS.DAT", "ITEMS.K01", "VALUABLE.DAT", "VALUABLE.K01", "VALUABLE.MEM"})
    fs::remove(dir / name);
  const std::string stem = valuable ? "VALUABLE" : "ITEMS";
  writeBytes(dir / (stem + ".DAT"), data + 3, dataLength);
  if (valuable) writeBytes(dir / (stem + ".MEM"), data + 3 + dataLength, size - 3 - dataLength);

  FixedClock clock{ClockReading{{2026, 12, 22}, 0}};
  RecordFile f(def, dir);
  f.useClock(clock);
  f.setSyncWrites(false);
  try {
    f.open();
  } catch (const InvalidRecordDeclaration&) {
    return 0;
  }
  if (f.errorCode() == file_error::RebuildKeys) f.build();
  if (f.errorCode() != 0) return 0;
  exercise(f, FieldRef{def.id, 0});
  f.close();
  // What was closed cleanly opens again without a rebuild.
  RecordFile again(def, dir);
  again.setSyncWrites(false);
  again.open();
  if (again.errorCode() != 0) std::abort();
  return 0;
}
