// The file system underneath the record files. Every byte the engine reads or writes in a
// data or memo file, every flush and every rename goes through this interface, so that
// the tests can put a fault-injecting one underneath and fail or cut any call. (The key
// files are LMDB environments, which do their own I/O; they can always be rebuilt.)
//
// Every call returns a negative errno on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>

namespace domira {

enum class OpenMode {
  Existing,  // read and write an existing file
  Fresh,     // create the file (owner read and write only), emptying one that exists
  New,       // create the file (owner read and write only); -EEXIST when one exists
};
// No mode follows a symbolic link: a link planted under a file's name is refused (-ELOOP),
// so that nothing is read or written outside the data directory.

class FileIo {
 public:
  virtual ~FileIo() = default;
  // A file descriptor, or -errno.
  virtual int open(const std::filesystem::path& path, OpenMode mode) = 0;
  virtual int close(int fd) = 0;
  // Bytes read (fewer at the end of the file), or -errno.
  virtual long read(int fd, void* into, size_t count, uint64_t offset) = 0;
  // Bytes written (possibly fewer than asked), or -errno.
  virtual long write(int fd, const void* from, size_t count, uint64_t offset) = 0;
  virtual int sync(int fd) = 0;
  virtual int truncate(int fd, uint64_t length) = 0;
  // The file's length in bytes, or -errno.
  virtual int64_t size(int fd) = 0;
  // Takes the file for this process alone, without waiting: -EWOULDBLOCK when another
  // process holds it.
  virtual int lock(int fd) = 0;
  // Takes the directory for this process alone, without waiting, before anything in it is
  // created, opened or emptied: a descriptor that holds the lock until closed, -EWOULDBLOCK
  // when another process holds it, or another -errno.
  virtual int lockDirectory(const std::filesystem::path& directory) = 0;
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int remove(const std::filesystem::path& path) = 0;
  // Makes the creation, renaming and removal of files in the directory durable.
  virtual int syncDirectory(const std::filesystem::path& directory) = 0;
};

// The real file system.
class RealFileIo : public FileIo {
 public:
  int open(const std::filesystem::path& path, OpenMode mode) override;
  int close(int fd) override;
  long read(int fd, void* into, size_t count, uint64_t offset) override;
  long write(int fd, const void* from, size_t count, uint64_t offset) override;
  int sync(int fd) override;
  int truncate(int fd, uint64_t length) override;
  int64_t size(int fd) override;
  int lock(int fd) override;
  int lockDirectory(const std::filesystem::path& directory) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int remove(const std::filesystem::path& path) override;
  int syncDirectory(const std::filesystem::path& directory) override;
};

// The real file system with one planned fault. The calls that change something on disk
// (write, sync, truncate, rename, remove, syncDirectory) are counted from 1; the fault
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
