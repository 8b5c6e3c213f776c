#include "files/key_index.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/file_checksum.h"
#include "files/write_whole.h"
#include "pc/byte_order.h"
#include "pc/file_handle.h"

namespace domira {

namespace {
FileStatus keyFault(const std::string& what) {
  return fileError(file_error::RebuildKeys, "KEY FILE MUST BE REBUILT (" + what + ")");
}
// LMDB takes any short write for a full disk. Past the file-size limit a write is cut at
// the limit, so a file that has reached the limit names the limit as the cause.
int causeOfShortWrite(int rc, const std::filesystem::path& file) {
  rlimit limit{};
  if (rc != ENOSPC || getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return rc;
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && static_cast<rlim_t>(st.st_size) >= limit.rlim_cur ? EFBIG : rc;
}

// LMDB hands on the system's errno for a failed read, write or flush: that is the cause
// (a full disk is not a damaged key file). Its own codes mean the file itself is wrong.
FileStatus lmdbFault(int rc, const std::filesystem::path& file, const char* doing = "WRITE THE KEY FILE") {
  if (rc > 0) return systemError(-causeOfShortWrite(rc, file), doing);
  return keyFault(mdb_strerror(rc));
}

MDB_val valueOf(std::string_view s) { return MDB_val{s.size(), const_cast<char*>(s.data())}; }
std::string_view viewOf(const MDB_val& v) { return {static_cast<const char*>(v.mv_data), v.mv_size}; }
}  // namespace

KeyIndex::~KeyIndex() { close(); }

namespace {
// The run's write transaction is committed after this many changes, keeping the memory
// of its pages bounded (at most a page or so per change: some 64 MB for a fill of many
// thousands, little for a household's day); a page changed again before the commit is
// written once. A change makes at most kPagesPerChange new pages (copies of the path from
// the root and the splits along it), so the map is grown beforehand to take a whole
// transaction's worth and can never fill up half-way.
constexpr size_t kChangesPerCommit = 16384;
constexpr size_t kPagesPerChange = 16;
}  // namespace

int KeyIndex::endTransaction(bool commit) {
  if (cursor_) mdb_cursor_close(cursor_);
  cursor_ = nullptr;
  positioned_ = false;
  int rc = 0;
  if (txn_) {
    if (writing_ && commit) rc = mdb_txn_commit(txn_);
    else mdb_txn_abort(txn_);
  }
  txn_ = nullptr;
  writing_ = false;
  uncommitted_ = 0;
  return rc;
}

MDB_txn* KeyIndex::transaction() {
  if (!txn_ && mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn_) != 0) txn_ = nullptr;
  return txn_;
}

int KeyIndex::makeRoom() {
  MDB_envinfo info{};
  MDB_stat st{};
  if (const int rc = mdb_env_info(env_, &info); rc != 0) return rc;
  if (const int rc = mdb_env_stat(env_, &st); rc != 0) return rc;
  const size_t needed = (info.me_last_pgno + 1 + kChangesPerCommit * kPagesPerChange) * st.ms_psize;
  if (info.me_mapsize >= needed) return 0;
  size_t size = info.me_mapsize;
  while (size < needed) size *= 2;
  return mdb_env_set_mapsize(env_, size);
}

FileStatus KeyIndex::commitRun() {
  if (!writing_) return FileStatus::success();
  if (const int rc = endTransaction(true); rc != 0) return lmdbFault(rc, path_);
  return FileStatus::success();
}

FileStatus KeyIndex::writeInRun(const std::function<int(MDB_txn*)>& work) {
  if (!env_) return keyFault("NOT OPEN");
  if (!writing_) {
    endTransaction(false);
    int rc = makeRoom();
    if (rc == 0) rc = mdb_txn_begin(env_, nullptr, 0, &txn_);
    if (rc != 0) {
      txn_ = nullptr;
      return lmdbFault(rc, path_);
    }
    writing_ = true;
  }
  if (const int rc = work(txn_); rc != 0) {
    endTransaction(false);
    return lmdbFault(rc, path_);
  }
  if (++uncommitted_ >= kChangesPerCommit) return commitRun();
  return FileStatus::success();
}

void KeyIndex::close() {
  endTransaction(false);
  if (env_) mdb_env_close(env_);
  env_ = nullptr;
  sealed_ = false;
}

namespace {
constexpr uintmax_t kRoomAfterLastPage = 132 << 10;

// The seal: the last 32 bytes of a key file closed cleanly. It names how many bytes from
// the start hold the pages and gives their checksum, so that OPEN finds any byte of them
// changed while the program was not running before LMDB reads a single one.
constexpr char kSealMark[8] = {'D', 'K', 'S', 'E', 'A', 'L', '0', '1'};
constexpr size_t kSealLength = 32;


// The checksum of the first `length` bytes of the file, as the data and memo files are
// summed, or nothing when they cannot be read.
std::optional<uint64_t> checksumOf(FileIo& io, int fd, uint64_t length) {
  uint64_t sum = 0;
  if (!checksumOfStart(io, fd, length, sum).ok()) return std::nullopt;
  return sum;
}
}  // namespace

KeyIndex::Seal KeyIndex::sealOf(const std::filesystem::path& path, bool readPages) {
  const FileHandle file(*io_, io_->open(path, OpenMode::Reading));
  const int64_t size = file.isOpen() ? io_->size(file.fd()) : -1;
  if (size < static_cast<int64_t>(kSealLength)) return Seal::Absent;
  const uint64_t length = static_cast<uint64_t>(size);
  uint8_t seal[kSealLength];
  if (io_->read(file.fd(), seal, sizeof seal, length - kSealLength) != kSealLength ||
      std::memcmp(seal, kSealMark, sizeof kSealMark) != 0)
    return Seal::Absent;
  const uint64_t covered = get64le(seal + 8);
  if (covered == 0 || covered > length - kSealLength - kRoomAfterLastPage) return Seal::Broken;
  sealedLength_ = covered;
  sealedSum_ = get64le(seal + 16);
  if (!readPages) return Seal::Sound;
  const std::optional<uint64_t> sum = checksumOf(*io_, file.fd(), covered);
  return sum && *sum == sealedSum_ ? Seal::Sound : Seal::Broken;
}

// After the last commit has reached the file: the pages counted, room after them, and the
// seal at the very end.
FileStatus KeyIndex::writeSeal() {
  MDB_envinfo info{};
  MDB_stat st{};
  if (mdb_env_info(env_, &info) != 0 || mdb_env_stat(env_, &st) != 0) return keyFault("NOT OPEN");
  const uint64_t covered = (static_cast<uint64_t>(info.me_last_pgno) + 1) * st.ms_psize;
  int error = 0;
  const FileHandle file = openFile(*io_, path_, OpenMode::Existing, error);
  const int64_t size = file.isOpen() ? io_->size(file.fd()) : error;
  if (size < 0) return systemError(static_cast<int>(size), "WRITE THE KEY FILE");
  const uint64_t length = std::max<uint64_t>(static_cast<uint64_t>(size), covered + kRoomAfterLastPage + kSealLength);
  // Pages a run took and gave back before they were written (an import's batch taken
  // back) are counted but not in the file: it is made long enough first, so that they are
  // read as the zeros they are once the seal lies beyond them.
  if (static_cast<uint64_t>(size) < length) {
    if (const int r = io_->truncate(file.fd(), length); r < 0) return systemError(r, "WRITE THE KEY FILE");
  }
  const std::optional<uint64_t> sum = checksumOf(*io_, file.fd(), covered);
  if (!sum) return systemError(-EIO, "READ THE KEY FILE");
  uint8_t seal[kSealLength] = {};
  std::memcpy(seal, kSealMark, sizeof kSealMark);
  put64le(seal + 8, covered);
  put64le(seal + 16, *sum);
  if (FileStatus s = writeWhole(*io_, file.fd(), seal, sizeof seal, length - kSealLength, "WRITE THE KEY FILE"); !s.ok())
    return s;
  if (syncWrites_) {
    if (const int r = io_->sync(file.fd()); r < 0) return systemError(r, "WRITE THE KEY FILE");
  }
  sealed_ = true;
  sealedLength_ = covered;
  sealedSum_ = *sum;
  return FileStatus::success();
}

// Before the first change of a run: the seal no longer tells the truth once LMDB writes.
FileStatus KeyIndex::breakSeal() {
  if (!sealed_) return FileStatus::success();
  int error = 0;
  const FileHandle file = openFile(*io_, path_, OpenMode::Existing, error);
  const int64_t size = file.isOpen() ? io_->size(file.fd()) : error;
  if (size < 0) return systemError(static_cast<int>(size), "WRITE THE KEY FILE");
  const uint8_t none[kSealLength] = {};
  if (size >= static_cast<int64_t>(kSealLength)) {
    if (FileStatus s = writeWhole(*io_, file.fd(), none, sizeof none, size - kSealLength, "WRITE THE KEY FILE"); !s.ok())
      return s;
  }
  // Flushed with the in-use mark that follows (markInUse()), before any change.
  sealed_ = false;
  return FileStatus::success();
}

// LMDB trusts its file. A damaged one could name pages past its end, or lead a read up to
// 128 KiB past a page (a node's 16-bit offset and key size), which the map would fault on.
// So every page the last commit counts must lie inside the file, and the file is given
// that much room after its last page (LMDB ignores what follows its pages).
bool KeyIndex::pagesLieInFile(const std::filesystem::path& path, bool mayGrow) {
  MDB_envinfo info{};
  MDB_stat st{};
  if (mdb_env_info(env_, &info) != 0 || mdb_env_stat(env_, &st) != 0) return false;
  std::error_code ec;
  const uintmax_t length = std::filesystem::file_size(path, ec);
  if (ec || st.ms_psize == 0) return false;
  const uintmax_t used = (static_cast<uintmax_t>(info.me_last_pgno) + 1) * st.ms_psize;
  if (used > length || info.me_mapsize < used + kRoomAfterLastPage || st.ms_depth > 32) return false;
  if (length < used + kRoomAfterLastPage) {
    if (!mayGrow) return false;
    std::filesystem::resize_file(path, used + kRoomAfterLastPage, ec);
    if (ec) return false;
  }
  return true;
}

FileStatus KeyIndex::openEnvironment(const std::filesystem::path& path, Access access) {
  close();
  const bool creating = access == Access::Create;
  path_ = path;
  int rc = mdb_env_create(&env_);
  if (rc == 0) rc = mdb_env_set_maxdbs(env_, 2);
  // The map is address space, not disk: the file grows only as entries are written. The
  // usual 1 GiB holds several million entries; the map grows as needed (makeRoom(), writeAlone()).
  if (rc == 0) rc = mdb_env_set_mapsize(env_, initialMapSize_);
  // The data file's lock keeps a second copy of the program out, so LMDB needs no lock
  // file of its own.
  // Commits are flushed only where it is asked for (mdb_env_sync).
  const unsigned flags =
      MDB_NOSUBDIR | MDB_NOLOCK | MDB_NORDAHEAD | MDB_NOSYNC | (access == Access::Read ? MDB_RDONLY : 0);
  if (rc == 0) rc = mdb_env_open(env_, path.c_str(), flags, 0600);
  // LMDB opens its file without close-on-exec: a printer command would inherit it.
  if (mdb_filehandle_t fd; rc == 0 && mdb_env_get_fd(env_, &fd) == 0) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  if (rc == 0 && !creating && !pagesLieInFile(path, access == Access::Change)) {
    close();
    return keyFault("DAMAGED");
  }
  MDB_txn* txn = nullptr;
  if (rc == 0) rc = mdb_txn_begin(env_, nullptr, creating ? 0 : MDB_RDONLY, &txn);
  const unsigned dbFlags = creating ? MDB_CREATE : 0;
  if (rc == 0) rc = mdb_dbi_open(txn, "entries", dbFlags, &entries_);
  // The notes live in the main database beside the entries database's own record, on a page
  // that every commit writes anyway.
  if (rc == 0) rc = mdb_dbi_open(txn, nullptr, 0, &notes_);
  if (rc == 0) rc = mdb_txn_commit(txn);
  else if (txn) mdb_txn_abort(txn);
  if (rc != 0) {
    close();
    return creating ? lmdbFault(rc, path, "CREATE THE KEY FILE") : keyFault(mdb_strerror(rc));
  }
  damaged_ = false;
  return FileStatus::success();
}

bool isSymbolicLink(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FileStatus KeyIndex::open(const std::filesystem::path& path, bool identityKnown) {
  return openExisting(path, !identityKnown, readOnly_ ? Access::Read : Access::Change);
}

FileStatus KeyIndex::openToRead(const std::filesystem::path& path) { return openExisting(path, true, Access::Read); }

FileStatus KeyIndex::openExisting(const std::filesystem::path& path, bool readPages, Access access) {
  close();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return keyFault(errno == ENOENT ? "MISSING" : std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return keyFault("NOT A FILE");
  // A file changed while the program was not running is never given to LMDB. One without
  // a seal was left by a run that ended in the middle (or damaged where its seal was).
  switch (sealOf(path, readPages)) {
    case Seal::Broken: return keyFault("DAMAGED");
    case Seal::Absent: return keyFault("LEFT IN USE");
    case Seal::Sound: break;
  }
  FileStatus s = openEnvironment(path, access);
  sealed_ = s.ok();
  return s;
}

FileStatus KeyIndex::build(const std::filesystem::path& path, FileIo& io, size_t count,
                           const std::function<std::string_view(size_t)>& entryAt, std::string_view layout,
                           std::string_view dataHeader) {
  close();
  // LMDB would write through a link planted under the key file's name.
  if (isSymbolicLink(path)) return systemError(-ELOOP, "REPLACE THE KEY FILE");
  if (const int r = io.remove(path); r < 0 && r != -ENOENT) return systemError(r, "REPLACE THE KEY FILE");
  if (FileStatus s = openEnvironment(path, Access::Create); !s.ok()) return s;
  // Entries come in key order, so each is appended at the end of the tree: no searching,
  // and every page is filled. They are committed so many at a time: a transaction holds
  // the pages it writes in memory until its commit. The notes go with the last of them.
  constexpr size_t kEntriesPerCommit = 1 << 16;
  auto putNotes = [&](MDB_txn* txn) {
    const std::pair<std::string_view, std::string_view> notes[] = {
        {"layout", layout}, {"data", dataHeader}, {"state", "clean"}};
    for (const auto& [name, value] : notes) {
      MDB_val k = valueOf(name), v = valueOf(value);
      if (const int rc = mdb_put(txn, notes_, &k, &v, 0); rc != 0) return rc;
    }
    return 0;
  };
  FileStatus s = FileStatus::success();
  for (size_t from = 0; s.ok() && (from < count || from == 0); from += kEntriesPerCommit) {
    const size_t to = std::min(count, from + kEntriesPerCommit);
    s = writeAlone([&](MDB_txn* txn) {
      // One cursor kept at the end of the tree: each append starts where the last one ended.
      MDB_cursor* end = nullptr;
      if (const int rc = mdb_cursor_open(txn, entries_, &end); rc != 0) return rc;
      for (size_t i = from; i < to; ++i) {
        MDB_val key = valueOf(entryAt(i)), none{0, nullptr};
        if (const int rc = mdb_cursor_put(end, &key, &none, MDB_APPEND); rc != 0) {
          mdb_cursor_close(end);
          return rc;
        }
      }
      mdb_cursor_close(end);
      return to == count ? putNotes(txn) : 0;
    });
    if (count == 0) break;
  }
  if (s.ok() && syncWrites_) {
    if (const int rc = mdb_env_sync(env_, 1); rc != 0) s = lmdbFault(rc, path_);
  }
  if (s.ok()) s = writeSeal();
  if (!s.ok()) close();
  return s;
}

FileStatus KeyIndex::writeAlone(const std::function<int(MDB_txn*)>& work) {
  if (!env_) return keyFault("NOT OPEN");
  endTransaction(false);
  for (int attempt = 0;; ++attempt) {
    MDB_txn* txn = nullptr;
    int rc = mdb_txn_begin(env_, nullptr, 0, &txn);
    if (rc == 0) rc = work(txn);
    if (rc == 0) {
      rc = mdb_txn_commit(txn);
    } else if (txn) {
      mdb_txn_abort(txn);
    }
    if (rc == MDB_MAP_FULL && attempt < 8) {
      MDB_envinfo info{};
      mdb_env_info(env_, &info);
      if (mdb_env_set_mapsize(env_, info.me_mapsize * 2) == 0) continue;
    }
    return rc == 0 ? FileStatus::success() : lmdbFault(rc, path_);
  }
}

std::optional<std::string> KeyIndex::note(std::string_view name) {
  if (!env_) return std::nullopt;
  MDB_txn* txn = transaction();
  if (!txn) return std::nullopt;
  MDB_val k = valueOf(name), v{};
  std::optional<std::string> out;
  if (mdb_get(txn, notes_, &k, &v) == 0 && v.mv_size < 4096) out = std::string(viewOf(v));
  return out;
}

bool KeyIndex::agreesWith(std::string_view layout, std::string_view dataHeader, std::string_view dataState,
                          bool& changedOutside) {
  changedOutside = false;
  if (note("state") != "clean" || note("layout") != layout) return false;
  const std::optional<std::string> data = note("data");
  if (!data || !data->starts_with(dataHeader)) return false;
  // The same header over other bytes: changed by something other than the program.
  changedOutside = dataState.empty() || *data != dataState;
  return !changedOutside;
}

std::string KeyIndex::notedDataState() { return note("data").value_or(""); }

FileStatus KeyIndex::writeNotes(std::initializer_list<std::pair<std::string_view, std::string_view>> notes) {
  return writeInRun([&](MDB_txn* txn) {
    for (const auto& [name, value] : notes) {
      MDB_val k = valueOf(name), v = valueOf(value);
      if (const int rc = mdb_put(txn, notes_, &k, &v, 0); rc != 0) return rc;
    }
    return 0;
  });
}

FileStatus KeyIndex::markInUse() {
  // Durable before any change it stands for, whatever the sync setting, in one flush: the
  // broken seal and the pages are flushed together, and the meta page that points at the
  // pages is written after them, so that a power cut leaves either the key file as it was
  // or the marked one.
  if (FileStatus s = commitRun(); !s.ok()) return s;
  if (FileStatus broken = breakSeal(); !broken.ok()) return broken;
  mdb_env_set_flags(env_, MDB_NOSYNC, 0);
  mdb_env_set_flags(env_, MDB_NOMETASYNC, 1);
  FileStatus s = writeAlone([&](MDB_txn* txn) {
    MDB_val k = valueOf("state"), v = valueOf("in use");
    return mdb_put(txn, notes_, &k, &v, 0);
  });
  mdb_env_set_flags(env_, MDB_NOMETASYNC, 0);
  mdb_env_set_flags(env_, MDB_NOSYNC, 1);
  return s;
}

FileStatus KeyIndex::markClean(std::string_view dataHeader) {
  FileStatus s = writeNotes({{"data", dataHeader}, {"state", "clean"}});
  if (s.ok()) s = commitRun();
  if (s.ok()) {
    if (const int rc = mdb_env_sync(env_, 1); rc != 0) s = lmdbFault(rc, path_);
  }
  if (s.ok()) s = writeSeal();
  return s;
}

FileStatus KeyIndex::flush() {
  if (!env_) return keyFault("NOT OPEN");
  if (const int rc = mdb_env_sync(env_, 1); rc != 0) return lmdbFault(rc, path_);
  return FileStatus::success();
}

std::optional<std::string> KeyIndex::seek(Seek how, std::string_view place) {
  if (!env_) return std::nullopt;
  // One transaction and one cursor serve every query, so that a step to the neighbour of
  // the entry last reached needs no descent from the root.
  if (!cursor_) {
    MDB_txn* txn = transaction();
    if (!txn || mdb_cursor_open(txn, entries_, &cursor_) != 0) {
      cursor_ = nullptr;
      return std::nullopt;
    }
  }
  MDB_val key = valueOf(place), none{};
  auto step = [&](MDB_cursor_op op) { return mdb_cursor_get(cursor_, &key, &none, op) == 0; };
  auto atPlace = [&] {
    if (!positioned_) return false;
    MDB_val here{}, data{};
    return mdb_cursor_get(cursor_, &here, &data, MDB_GET_CURRENT) == 0 && viewOf(here) == place;
  };
  bool found = false;
  switch (how) {
    case Seek::First: found = step(MDB_FIRST); break;
    case Seek::Last: found = step(MDB_LAST); break;
    case Seek::AtOrAfter: found = step(MDB_SET_RANGE); break;
    case Seek::After:
      if (atPlace()) {
        found = step(MDB_NEXT);
        break;
      }
      found = step(MDB_SET_RANGE);
      if (found && viewOf(key) == place) found = step(MDB_NEXT);
      break;
    case Seek::AtOrBefore:
    case Seek::Before:
      if (how == Seek::Before && atPlace()) {
        found = step(MDB_PREV);
        break;
      }
      found = step(MDB_SET_RANGE);
      if (!found) found = step(MDB_LAST);
      else if (how == Seek::Before || viewOf(key) != place) found = step(MDB_PREV);
      break;
  }
  positioned_ = found;
  std::optional<std::string> out;
  // Within the room left after the last page, a damaged node cannot lead a read out of
  // the file; what is not entry-sized is not an entry.
  if (found && key.mv_size != entryWidth_) {
    damaged_ = true;
    found = false;
    positioned_ = false;
  }
  if (found) out = std::string(viewOf(key));
  return out;
}

std::optional<std::string> KeyIndex::first() { return seek(Seek::First, {}); }
std::optional<std::string> KeyIndex::last() { return seek(Seek::Last, {}); }
std::optional<std::string> KeyIndex::atOrAfter(std::string_view p) { return seek(Seek::AtOrAfter, p); }
std::optional<std::string> KeyIndex::after(std::string_view p) { return seek(Seek::After, p); }
std::optional<std::string> KeyIndex::atOrBefore(std::string_view p) { return seek(Seek::AtOrBefore, p); }
std::optional<std::string> KeyIndex::before(std::string_view p) { return seek(Seek::Before, p); }

size_t KeyIndex::entries() {
  if (!env_) return 0;
  MDB_txn* txn = transaction();
  MDB_stat st{};
  return txn && mdb_stat(txn, entries_, &st) == 0 ? st.ms_entries : 0;
}

bool KeyIndex::outgrown() {
  if (!env_ || !commitRun().ok()) return false;
  MDB_envinfo info{};
  MDB_stat st{};
  if (mdb_env_info(env_, &info) != 0 || mdb_env_stat(env_, &st) != 0 || st.ms_psize == 0) return false;
  // A build fills each leaf page with entries and their node headers (8 bytes) and offsets
  // (2 bytes) after the page header (16 bytes); its branch pages add under 2% and a few
  // pages more. Past 15% more than its leaves and ten pages, the file (with the room kept
  // after the last page) would soon be more than 1.2 times a built one.
  const size_t perPage = std::max<size_t>((st.ms_psize - 16) / (entryWidth_ + 10), 1);
  const size_t leaves = (entries() + perPage - 1) / perPage;
  return info.me_last_pgno + 1 > leaves * 115 / 100 + 10;
}

FileStatus KeyIndex::change(const std::string* out, const std::string* in) {
  return writeInRun([&](MDB_txn* txn) {
    if (out) {
      MDB_val k = valueOf(*out);
      const int rc = mdb_del(txn, entries_, &k, nullptr);
      if (rc != 0 && rc != MDB_NOTFOUND) return rc;
    }
    if (in) {
      MDB_val k = valueOf(*in), none{0, nullptr};
      const int rc = mdb_put(txn, entries_, &k, &none, MDB_NOOVERWRITE);
      if (rc != 0 && rc != MDB_KEYEXIST) return rc;
    }
    return 0;
  });
}

}  // namespace domira
