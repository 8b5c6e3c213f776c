// A file system that fails on purpose, for the fault and kill tests of the record files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>

#include "pc/file_io.h"

namespace domira {

// The real file system with one planned fault. The calls that change something on disk
// (write, writeOn, sync, truncate, rename, remove, syncDirectory) are counted from 1; the fault
// strikes at the chosen one.
class FaultyFileIo : public RealFileIo {
 public:
  enum class Fault {
    None,
    NoSpace,     // that call fails with ENOSPC and writes nothing; later calls work
    ShortWrite,  // the first write from that call on stores only the first half of its
                 // bytes and reports so; the next changing call fails with ENOSPC; later
                 // calls work
    Killed,      // the process is gone: from that call on, every call fails and does nothing
    TornKilled,  // the power fails during the first write from that call on: it stores
                 // only the first half of its bytes, and every call after it fails
  };

  void strikeAt(long call, Fault fault) {
    strikeAt_ = call;
    fault_ = fault;
  }
  long changingCalls() const { return calls_; }
  bool struck() const { return struck_; }
  // Called once, the moment the process is gone (Killed or TornKilled): what is on disk
  // then is what the next run finds. The key files do their own I/O and would otherwise
  // go on changing after the "kill".
  void onKill(std::function<void()> whenKilled) { whenKilled_ = std::move(whenKilled); }
  // Called after every changing call that went through.
  void afterEachChange(std::function<void()> changed) { changed_ = std::move(changed); }

  int open(const std::filesystem::path& path, OpenMode mode) override;
  long read(int fd, void* into, size_t count, uint64_t offset) override;
  long write(int fd, const void* from, size_t count, uint64_t offset) override;
  long writeOn(int fd, const void* from, size_t count) override;
  int sync(int fd) override;
  int truncate(int fd, uint64_t length) override;
  int64_t size(int fd) override;
  int lock(int fd) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int remove(const std::filesystem::path& path) override;
  int syncDirectory(const std::filesystem::path& directory) override;

 private:
  enum class Verdict { Go, Fail, Half };
  Verdict nextChange(bool isWrite = false);
  bool dead() const { return struck_ && (fault_ == Fault::Killed || fault_ == Fault::TornKilled); }
  bool tearsWrites() const { return fault_ == Fault::ShortWrite || fault_ == Fault::TornKilled; }
  template <typename Result>
  Result changed(Result r) {
    if (changed_) changed_();
    return r;
  }
  void killed() {
    if (whenKilled_) std::exchange(whenKilled_, nullptr)();
  }

  long strikeAt_ = 0;
  Fault fault_ = Fault::None;
  long calls_ = 0;
  bool struck_ = false;
  bool failNext_ = false;
  std::function<void()> whenKilled_;
  std::function<void()> changed_;
};

}  // namespace domira
