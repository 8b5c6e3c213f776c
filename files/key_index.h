// The key file of a record file: an LMDB environment in one file (ITEMS.K01) holding one
// entry per keyed record. An entry is the record's key value (full width, folded as the
// key says) followed by its record number in 4 big-endian bytes, so LMDB's byte order is
// the key order with ties going by record number. Entries carry no data.
//
// Beside the entries the file keeps three notes: the key layout it was built for, the
// data file header it agrees with, and whether it is "in use". It is marked in use
// before the first change of a run and marked clean, with the data file's header, when
// the file is closed normally; then a seal with the checksum of its pages is written at
// its end. A key file that is in use, unsealed, changed since it was sealed, built for
// another layout or made for another state of the data file may be out of date: OPEN
// reports error 46 and BUILD writes it anew from the records.
//
// Since a key file is never trusted after a run that did not end normally (the journal
// says so, change_journal.h), the changes of a run are not flushed: they gather in one
// write transaction, which queries read through too, committed every so many changes
// and at the clean mark, which alone is flushed.
#pragma once

#include <lmdb.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_status.h"
#include "pc/file_io.h"

namespace domira {

// True when `path` names a symbolic link, which no file of the program is opened through.
bool isSymbolicLink(const std::filesystem::path& path);

class KeyIndex {
 public:
  // Entries are `entryWidth` bytes: the key length and 4 for the record number. The map
  // starts at `mapSize` bytes of address space and doubles whenever it is full.
  explicit KeyIndex(size_t entryWidth, size_t mapSize = size_t{1} << 30)
      : entryWidth_(entryWidth), initialMapSize_(mapSize) {}
  ~KeyIndex();
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // Off only for benchmarks: commits are then not flushed to disk.
  void setSyncWrites(bool on) { syncWrites_ = on; }
  // Opened for reading only (a directory that cannot be written): LMDB maps the file
  // read-only and nothing is written to it.
  void setReadOnly(bool on) { readOnly_ = on; }
  // The file system the seal and the checksum of the pages are read and written through
  // (LMDB does its own I/O beside it); the real one unless set.
  void setFileIo(FileIo& io) { io_ = &io.forLibraryFiles(); }

  // Opens an existing key file; every failure is error 46. Its pages are read through
  // and checked against its seal unless `identityKnown` says the file is the one the last
  // clean close left (the caller then checks them later: sealedLength(), sealedSum()).
  FileStatus open(const std::filesystem::path& path, bool identityKnown = false);
  // Opens an existing key file for reading only, its pages checked against its seal: the
  // file is not changed in any way (what `check` needs). Every failure is error 46.
  FileStatus openToRead(const std::filesystem::path& path);
  // Writes a fresh key file of `count` entries, given in ascending order, marked clean
  // for `layout` and `dataHeader`. The file is left open.
  FileStatus build(const std::filesystem::path& path, FileIo& io, size_t count,
                   const std::function<std::string_view(size_t)>& entryAt, std::string_view layout,
                   std::string_view dataHeader);
  void close();
  bool isOpen() const { return env_ != nullptr; }
  // True once a query met something that cannot be an entry of ours: the file is damaged
  // and must be rebuilt.
  bool damaged() const { return damaged_; }

  // True when the file was opened with its seal sound: closed cleanly and not changed since.
  bool sealed() const { return sealed_; }
  // What the seal of the file as opened covers: the length of its pages and their checksum.
  uint64_t sealedLength() const { return sealedLength_; }
  uint64_t sealedSum() const { return sealedSum_; }
  // The data file's state as the last clean close noted it (see agreesWith()).
  std::string notedDataState();
  // True when the file was closed cleanly for exactly this layout and data file state.
  // `dataState` is the header followed by the checksums of the data and memo files, as
  // markClean() was given it; `changedOutside` tells a file whose header agrees but whose
  // bytes do not.
  bool agreesWith(std::string_view layout, std::string_view dataHeader, std::string_view dataState,
                  bool& changedOutside);
  FileStatus markInUse();
  FileStatus markClean(std::string_view dataHeader);
  // Flushes everything written to the file: after a build made with the flushing switched
  // off, its pages and its seal in one flush (a cut before it leaves a seal that does not
  // check, and the file is built again).
  FileStatus flush();

  // Entries by position; nothing when there is none.
  std::optional<std::string> first();
  std::optional<std::string> last();
  std::optional<std::string> atOrAfter(std::string_view place);
  std::optional<std::string> after(std::string_view place);
  std::optional<std::string> atOrBefore(std::string_view place);
  std::optional<std::string> before(std::string_view place);
  size_t entries();
  // True when the file takes far more pages than its entries would in a fresh build:
  // many additions in no key order leave pages split part empty. Commits what is pending.
  bool outgrown();

  // Takes one entry out and puts one in (either may be null). A failure loses the
  // changes not yet committed: the index can then no longer be used in this run.
  FileStatus change(const std::string* out, const std::string* in);

 private:
  enum class Seek { First, Last, AtOrAfter, After, AtOrBefore, Before };
  std::optional<std::string> seek(Seek how, std::string_view place);
  std::optional<std::string> note(std::string_view name);
  FileStatus writeNotes(std::initializer_list<std::pair<std::string_view, std::string_view>> notes);
  enum class Access { Create, Change, Read };
  FileStatus openExisting(const std::filesystem::path& path, bool readPages, Access access);
  FileStatus openEnvironment(const std::filesystem::path& path, Access access);
  bool pagesLieInFile(const std::filesystem::path& path, bool mayGrow);
  // Runs `work` in a transaction of its own and commits it, growing the map when it is full.
  FileStatus writeAlone(const std::function<int(MDB_txn*)>& work);
  // Runs `work` in the run's write transaction, which it begins when there is none.
  FileStatus writeInRun(const std::function<int(MDB_txn*)>& work);
  // The transaction queries go through: the run's write transaction, else a read-only one.
  MDB_txn* transaction();
  // Ends the present transaction: a write transaction is committed when `commit` says so.
  int endTransaction(bool commit);
  FileStatus commitRun();
  // Grows the map so that the next transaction cannot fill it (see kChangesPerCommit).
  int makeRoom();
  enum class Seal { Sound, Broken, Absent };
  Seal sealOf(const std::filesystem::path& path, bool readPages);
  FileStatus writeSeal();
  FileStatus breakSeal();

  MDB_env* env_ = nullptr;
  MDB_dbi entries_ = 0;
  MDB_dbi notes_ = 0;
  MDB_txn* txn_ = nullptr;  // kept open between queries
  bool writing_ = false;    // txn_ is the run's write transaction
  size_t uncommitted_ = 0;  // changes in it
  MDB_cursor* cursor_ = nullptr;
  bool positioned_ = false;  // the cursor rests on the entry the last query gave
  bool syncWrites_ = true;
  bool readOnly_ = false;
  RealFileIo ownIo_;
  FileIo* io_ = &ownIo_;
  const size_t entryWidth_;
  const size_t initialMapSize_;
  bool damaged_ = false;
  bool sealed_ = false;  // the seal at the file's end is sound and must be broken before a change
  uint64_t sealedLength_ = 0, sealedSum_ = 0;
  std::filesystem::path path_;
};

}  // namespace domira
