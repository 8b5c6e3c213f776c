// The file system underneath the program. Every byte it reads or writes in a file of the
// data directory (a key file's seal and checksum too), in a command's output, a report
// file, a PDF or an attachment, every flush and every rename goes through this interface,
// so that the tests can put a fault-injecting one underneath and fail or cut any call.
// (The key files' pages are LMDB's, which does its own I/O; they can always be rebuilt.)
//
// Every call returns a negative errno on failure.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace domira {

enum class OpenMode {
  Existing,  // read and write an existing file
  Fresh,     // create the file (owner read and write only), emptying one that exists
  New,       // create the file (owner read and write only); -EEXIST when one exists
  Reading,   // read an existing file, which is never written through this descriptor
  ReadingLinked,  // as Reading, a symbolic link followed: for a file the user names, never
                  // for one of the data directory's
};
// No other mode follows a symbolic link: a link planted under a file's name is refused
// (-ELOOP), so that nothing is read or written outside the data directory.

// How openToWrite() opens a file, device or pipe that is written in order, as a stream
// (writeOn()): for writing only, and never as the process's controlling terminal.
struct StreamMode {
  bool create = false;     // a missing file is made, owner read and write only
  bool append = false;     // every write lands at the end
  bool followLink = true;  // a symbolic link is followed (a device is often named by one)
  bool noWait = false;     // a device or pipe that cannot take bytes at once says -EAGAIN
};

// What tells one state of a file from another without reading it: a change of its bytes,
// its length or its name moves at least one of these (the change time, in nanoseconds,
// cannot be set back from user space; `touch -r` sets only the modification time).
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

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
  // A descriptor for writing a stream, or -errno (-ENOSYS where the file system has none).
  virtual int openToWrite(const std::filesystem::path& /*path*/, StreamMode /*mode*/) { return -ENOSYS; }
  // Bytes written where the descriptor stands, which they move on (a pipe, a device, a
  // file opened to append or written from its start), possibly fewer than asked; or -errno.
  virtual long writeOn(int /*fd*/, const void* /*from*/, size_t /*count*/) { return -ENOSYS; }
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
  // A read-only view of the file's first `length` bytes that shows what is written to it,
  // or null where the file system has none (then every byte is read through read()). The
  // view may reach past the file's end; only bytes inside the file may be read from it.
  virtual const uint8_t* view(int /*fd*/, uint64_t /*length*/) { return nullptr; }
  virtual void endView(const uint8_t* /*view*/, uint64_t /*length*/) {}
  // The identity of the file at `path` (not followed through a link), or -ENOSYS where
  // the file system keeps none (then a file's state is known only by reading it).
  virtual int identify(const std::filesystem::path& /*path*/, FileIdentity& /*into*/) { return -ENOSYS; }
  // True for a file system of this machine that may stamp a change made after a file's
  // times were read from the fine-grained clock, so that the change shows at once in a
  // later change time (multigrain timestamps; whether it does is found by trying, see
  // files/file_checksum.h). False where the times may come from another machine's clock
  // (a file server) or the kind of file system is unknown.
  virtual bool mayStampChangesFineGrained(const std::filesystem::path& /*path*/) { return false; }
  // Moves the open file's change time as a change does, without changing a byte of it or
  // anything else (its mode set again as it is), or -errno.
  virtual int markChanged(int /*fd*/) { return -ENOSYS; }
  // True for a file system that is read and never written (ReadingFileIo): what lies
  // beside it (the key files' LMDB) is then opened for reading only too.
  virtual bool readsOnly() const { return false; }
  // The file system holding the files a library reads and writes itself (the key files'
  // LMDB), through which what the program adds to them (a key file's seal) goes: this
  // one, unless it keeps its files where no library sees them.
  virtual FileIo& forLibraryFiles() { return *this; }
};

// The real file system.
class RealFileIo : public FileIo {
 public:
  int open(const std::filesystem::path& path, OpenMode mode) override;
  int close(int fd) override;
  long read(int fd, void* into, size_t count, uint64_t offset) override;
  long write(int fd, const void* from, size_t count, uint64_t offset) override;
  int openToWrite(const std::filesystem::path& path, StreamMode mode) override;
  long writeOn(int fd, const void* from, size_t count) override;
  int sync(int fd) override;
  int truncate(int fd, uint64_t length) override;
  int64_t size(int fd) override;
  int lock(int fd) override;
  int lockDirectory(const std::filesystem::path& directory) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int remove(const std::filesystem::path& path) override;
  int syncDirectory(const std::filesystem::path& directory) override;
  const uint8_t* view(int fd, uint64_t length) override;
  void endView(const uint8_t* view, uint64_t length) override;
  int identify(const std::filesystem::path& path, FileIdentity& into) override;
  bool mayStampChangesFineGrained(const std::filesystem::path& path) override;
  int markChanged(int fd) override;
};

// The real file system for reading only, for a command that only reads, in a directory it
// cannot write (a read-only mount, a folder of someone else's): files are opened for
// reading, locks are taken as ever, and every change is refused with -EROFS.
class ReadingFileIo : public RealFileIo {
 public:
  int open(const std::filesystem::path& path, OpenMode mode) override;
  long write(int, const void*, size_t, uint64_t) override { return -EROFS; }
  int openToWrite(const std::filesystem::path&, StreamMode) override { return -EROFS; }
  long writeOn(int, const void*, size_t) override { return -EROFS; }
  int sync(int) override { return -EROFS; }
  int truncate(int, uint64_t) override { return -EROFS; }
  int rename(const std::filesystem::path&, const std::filesystem::path&) override { return -EROFS; }
  int remove(const std::filesystem::path&) override { return -EROFS; }
  int syncDirectory(const std::filesystem::path&) override { return -EROFS; }
  int markChanged(int) override { return -EROFS; }
  bool readsOnly() const override { return true; }
};

// True when the process can create and change files in `directory`.
bool canWriteIn(const std::filesystem::path& directory);

}  // namespace domira
