// libFuzzer target for the record-file engine over all eight layouts. The input supplies
// the three files of one layout: its data file, its key file and (for a layout with a
// memo) its memo file. The engine must then OPEN them (rebuilding the key file when it
// asks to) or refuse them, walk the file in key order and in record order, GET a record
// by its key, ADD one and DELETE one, and close; with no crash, no read past the end of
// anything, no live record written over, and never fewer records in key order than live
// places in the data file. What was closed cleanly must open again without a rebuild.
//
// Input: byte 0 chooses the layout (mod 8); bytes 1-2 and 3-4 give the lengths of the data
// and key file bytes, which follow in that order; the rest is the memo file. The key
// file's bytes are its pages and, as their last 32 bytes, the seal; the room that a key
// file keeps after its pages is all zeros and is put back between them, which keeps the
// inputs small.
//
// The data and memo files live in memory (MemoryFileIo); the key file, which LMDB reads
// itself, in a directory in /dev/shm where there is one. Built by the CMake option
// DOMIRA_BUILD_FUZZ with clang and run by fuzz/run; replayed with mutations by ctest.
#include <fcntl.h>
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
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "files/record_file.h"
#include "pc/clock.h"
#include "pc/memory_file_io.h"

namespace {

using namespace domira;
using domira::fuzzing::setKey;
using domira::fuzzing::workDirectory;
namespace fs = std::filesystem;

constexpr size_t kRoomAfterPages = 132 << 10;
constexpr size_t kSealLength = 32;

fs::path sibling(const FileDef& def, const char* extension) { return workDirectory() / siblingName(def, extension); }

void writeKeyFile(const fs::path& path, const uint8_t* bytes, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  const size_t pages = size >= kSealLength ? size - kSealLength : size;
  if (pages && ::pwrite(fd, bytes, pages, 0) != static_cast<ssize_t>(pages)) std::abort();
  if (size >= kSealLength) {
    if (::ftruncate(fd, static_cast<off_t>(pages + kRoomAfterPages)) != 0) std::abort();
    if (::pwrite(fd, bytes + pages, kSealLength, static_cast<off_t>(pages + kRoomAfterPages)) != kSealLength)
      std::abort();
  }
  ::close(fd);
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The key file as an input carries it: the room of zeros before the seal taken out.
std::vector<uint8_t> keyFileForInput(const fs::path& path) {
  std::vector<uint8_t> bytes = readFile(path);
  if (bytes.size() < kSealLength + kRoomAfterPages) return bytes;
  const size_t pagesEnd = bytes.size() - kSealLength - kRoomAfterPages;
  bytes.erase(bytes.begin() + static_cast<long>(pagesEnd), bytes.end() - kSealLength);
  return bytes;
}

// The live records in record order, by number; false when a read failed.
bool liveRecords(RecordFile& f, std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& out) {
  f.setToRecordOrder();
  for (int guard = 0; !f.eof() && guard < 1 << 20; ++guard) {
    f.next();
    if (f.errorCode() != 0) return false;
    out.emplace_back(f.pointer(), std::vector<uint8_t>(f.buffer().bytes().begin(), f.buffer().bytes().end()));
  }
  return true;
}

size_t inKeyOrder(RecordFile& f, size_t atMost) {
  size_t n = 0;
  f.setToKeyStart();
  for (; !f.eof() && n <= atMost; ++n) {
    f.next();
    if (f.errorCode() != 0) return SIZE_MAX;
  }
  return n;
}

void exercise(RecordFile& f) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> before;
  if (!liveRecords(f, before)) return;
  const size_t keyed = inKeyOrder(f, before.size());
  // A key that keeps blank entries lists every record; one that does not, at most all.
  if (keyed != SIZE_MAX && (f.def().key.keepsBlank() ? keyed != before.size() : keyed > before.size())) {
    std::fprintf(stderr, "key order lists %zu of %zu records\n", keyed, before.size());
    std::abort();
  }
  f.setToKeyEnd();
  for (int i = 0; i < 3 && !f.bof(); ++i) f.previous();

  // A GET by the key of the first record in key order finds a record with that key.
  f.setToKeyStart();
  if (!f.eof()) {
    f.next();
    if (f.errorCode() == 0) {
      const std::string key = f.buffer().keyValue();
      f.getByKey();
      if (f.errorCode() == 0 && f.buffer().keyValue() != key) std::abort();
    }
  }

  // One addition: it must not land on a record that was there.
  f.clearBlank();
  setKey(f, "FUZZ ADDED");
  if (f.def().hasMemo) f.buffer().setMemo("A MEMO");
  f.add();
  if (f.errorCode() == 0) {
    for (const auto& [number, bytes] : before)
      if (number == f.pointer()) std::abort();
    f.remove();
  }
  // And one deletion of a record that was there; the others stay as they were.
  f.setToKeyEnd();
  uint32_t deleted = 0;
  if (!f.bof()) {
    f.previous();
    if (f.errorCode() == 0) {
      deleted = f.pointer();
      f.remove();
    }
  }
  for (const auto& [number, bytes] : before) {
    if (number == deleted) continue;
    f.getByNumber(number);
    if (f.errorCode() == 0 && !std::equal(bytes.begin(), bytes.end(), f.buffer().bytes().begin())) std::abort();
  }
  // A file opened as it was (its key file sealed, its data and memo files as the key
  // file noted them) or repaired by BUILD, and changed only by the engine, is consistent.
  if (f.errorCode() == 0 && !f.consistencyProblems().empty()) {
    std::fprintf(stderr, "%s", f.consistencyProblems().c_str());
    std::abort();
  }
}

}  // namespace

std::vector<std::string> fuzzSeeds() {
  std::vector<std::string> seeds;
  for (int which = 0; which < kFileCount; ++which) {
    const FileDef& def = kFiles[which];
    MemoryFileIo io;
    {
      RecordFile f(def, workDirectory(), &io);
      f.setSyncWrites(false);
      f.create();
      for (int i = 0; i < 8; ++i) {
        f.clearBlank();
        setKey(f, "RECORD " + std::to_string(i % 6));
        if (def.hasMemo) f.buffer().setMemo(i % 3 ? "MEMO " + std::to_string(i) : "");
        f.add();
        if (i % 3 == 1) f.remove();
      }
      f.close();
    }
    const std::vector<uint8_t> data = *io.bytesOf(workDirectory() / std::string(def.diskName));
    const std::vector<uint8_t> keys = keyFileForInput(sibling(def, ".K01"));
    const std::vector<uint8_t>* memo = io.bytesOf(sibling(def, ".MEM"));
    std::vector<uint8_t> input = {static_cast<uint8_t>(which), static_cast<uint8_t>(data.size()),
                                  static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(keys.size()),
                                  static_cast<uint8_t>(keys.size() >> 8)};
    input.insert(input.end(), data.begin(), data.end());
    input.insert(input.end(), keys.begin(), keys.end());
    if (memo) input.insert(input.end(), memo->begin(), memo->end());
    seeds.emplace_back(input.begin(), input.end());
    fs::remove(sibling(def, ".K01"));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const FileDef& def = kFiles[data[0] % kFileCount];
  size_t at = 5;
  const size_t dataLength = std::min<size_t>(size - at, data[1] | data[2] << 8);
  const uint8_t* dataBytes = data + at;
  at += dataLength;
  const size_t keyLength = std::min<size_t>(size - at, data[3] | data[4] << 8);
  const uint8_t* keyBytes = data + at;
  at += keyLength;

  MemoryFileIo io;
  const fs::path& dir = workDirectory();
  io.put(dir / std::string(def.diskName), {dataBytes, dataBytes + dataLength});
  if (def.hasMemo) io.put(sibling(def, ".MEM"), {data + at, data + size});
  writeKeyFile(sibling(def, ".K01"), keyBytes, keyLength);

  FixedClock clock{ClockReading{{2026, 12, 22}, 0}};
  {
    RecordFile f(def, dir, &io);
    f.useClock(clock);
    f.setSyncWrites(false);
    try {
      f.open();
    } catch (const InvalidRecordDeclaration&) {
      return 0;
    }
    if (f.errorCode() == file_error::RebuildKeys) f.build();
    if (f.errorCode() != 0) return 0;
    exercise(f);
    f.close();
  }
  // What was closed cleanly opens again without a rebuild.
  RecordFile again(def, dir, &io);
  again.setSyncWrites(false);
  again.open();
  if (again.errorCode() != 0) {
    std::fprintf(stderr, "reopened: %s\n", again.errorText().c_str());
    std::abort();
  }
  return 0;
}
