// The real file system, with every changing call of the engine recorded, so that the
// files can be rebuilt as a power cut could leave them at any flush. The model is that of
// a careful reading of POSIX:
//  - a file's bytes (and length) are sure only once the file is flushed (sync); each
//    later write or truncation may or may not have reached the disk, in any order, and a
//    write may be torn at the 512-byte sectors it covers;
//  - a name made, renamed or removed is sure only once its directory is flushed
//    (syncDirectory); until then the directory may show it either way.
// A crash point is taken just before each flush takes effect (and wherever the test asks
// for one): what is sure there, and the changes since, in order.
//
// Flushes are recorded, not made: durability is judged from the record, so the real disk
// is spared them. The key files (".K01") are LMDB's, which writes them itself; they are
// not recorded but copied as they are at each crash point (the start trusts one only
// when its seal agrees with the files beside it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pc/file_io.h"

namespace domira::testing {

using Bytes = std::vector<uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

struct FileChange {
  enum class Kind { Write, Truncate, Create, Rename, Remove } kind = Kind::Write;
  int file = -1;         // the file written or truncated, or the one a name now names
  std::string path, to;  // Create, Remove: path; Rename: path to `to`
  uint64_t offset = 0;   // Write: where; Truncate: the length
  SharedBytes bytes;     // Write
  bool isName() const { return kind == Kind::Create || kind == Kind::Rename || kind == Kind::Remove; }
};

// What a power cut at one moment could leave: the sure state and the changes after it.
struct CrashPoint {
  int tag = 0;                              // set by the test: which operations had said done
  std::map<std::string, int> names;         // sure names: path -> file
  std::vector<SharedBytes> files;           // sure bytes of each file
  std::vector<FileChange> pending;          // in the order they were made
  std::map<std::string, SharedBytes> keys;  // key files as they were
};

// Which of a crash point's pending changes reach the disk: `kept[i]` for change i, and for
// a torn write the sectors of it that did (bit s for its s-th sector).
struct PowerCut {
  std::vector<bool> kept;
  int tornChange = -1;
  std::vector<bool> tornSectors;
  std::string describe() const;
};

class RecordingFileIo : public RealFileIo {
 public:
  int open(const std::filesystem::path& path, OpenMode mode) override;
  int close(int fd) override;
  long write(int fd, const void* from, size_t count, uint64_t offset) override;
  int sync(int fd) override;
  int truncate(int fd, uint64_t length) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int remove(const std::filesystem::path& path) override;
  int syncDirectory(const std::filesystem::path& directory) override;

  // The files of `directory` taken as they are, sure (made by something this layer does
  // not see, such as a restore, which says done only once they are on the disk).
  void adopt(const std::filesystem::path& directory);
  void setTag(int tag) { tag_ = tag; }
  void crashPoint();  // one more, here
  const std::vector<CrashPoint>& crashPoints() const { return points_; }

  // The ways a power cut at `point` could leave the files: none of the changes, every
  // prefix of them, `subsets` random subsets and `torn` with one write torn at its
  // sectors. Names follow the changes in order within each cut (the file system keeps
  // its own metadata in order).
  static std::vector<PowerCut> cutsOf(const CrashPoint& point, int subsets, int torn, std::mt19937_64& random);
  // Writes into `into` the files of `directory` as the cut leaves them.
  static void rebuild(const CrashPoint& point, const PowerCut& cut, const std::filesystem::path& directory,
                      const std::filesystem::path& into);

 private:
  static bool recorded(const std::filesystem::path& path) { return path.extension() != ".K01"; }
  int fileOf(const std::filesystem::path& path);  // a file already there, taken as sure
  void apply(int file, const FileChange& change);

  std::vector<SharedBytes> sure_;  // per file
  std::map<std::string, int> sureNames_, names_;
  std::map<int, int> open_;  // descriptor -> file
  std::vector<FileChange> pending_;
  std::vector<CrashPoint> points_;
  int tag_ = 0;
};

}  // namespace domira::testing
