#include "files/change_journal.h"

#include "pc/byte_order.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include <xxhash.h>

#include "files/write_whole.h"

namespace domira {

namespace {
constexpr uint8_t kSignature[2] = {'D', 'J'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kClean = 0;
constexpr uint8_t kInUse = 1;
constexpr size_t kHeaderLength = 64;
// The checksum ends the header and covers all before it, so that a header only partly
// written never reads as whole.
constexpr size_t kHeaderChecked = kHeaderLength - 4;
constexpr size_t kIdentityAt = 12, kIdentityLength = 16;
constexpr uint64_t kFirstNote = 512;
constexpr size_t kNoteHead = 20;  // run, round, sequence, length
constexpr size_t kNoteTail = 4;   // checksum

// XXH3 folded to 32 bits: enough to tell a note torn by a power cut from a whole one.
uint32_t checksumOf(const uint8_t* bytes, size_t count) {
  const uint64_t h = XXH3_64bits(bytes, count);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

ChangeJournal::~ChangeJournal() { close(); }

void ChangeJournal::close() {
  file_.close();
}

FileStatus ChangeJournal::writeAll(const void* bytes, size_t count, uint64_t offset, const char* doing) {
  if (FileStatus s = writeWhole(io_, file_.fd(), bytes, count, offset, doing); !s.ok()) return s;
  if (!syncWrites_) return FileStatus::success();
  const int r = io_.sync(file_.fd());
  return r < 0 ? systemError(r, doing) : FileStatus::success();
}

void ChangeJournal::headerBytes(uint8_t state, uint8_t* into) const {
  std::memset(into, 0, kHeaderLength);
  into[0] = kSignature[0];
  into[1] = kSignature[1];
  into[2] = kVersion;
  into[3] = state;
  putLittleEndian(into + 4, run_, 8);
  putLittleEndian(into + kHeaderChecked, checksumOf(into, kHeaderChecked), 4);
}

FileStatus ChangeJournal::create(const std::filesystem::path& path, NameDurable name) {
  close();
  const int fd = io_.open(path, OpenMode::Fresh);
  if (fd < 0) return systemError(fd, "CREATE THE JOURNAL");
  file_ = FileHandle(io_, fd);
  std::vector<uint8_t> zeros(kCapacity, 0);
  const bool syncEach = syncWrites_;
  syncWrites_ = false;
  FileStatus s = writeAll(zeros.data(), zeros.size(), 0, "CREATE THE JOURNAL");
  syncWrites_ = syncEach;
  run_ = 0;
  uint8_t header[kHeaderLength];
  headerBytes(kClean, header);
  if (s.ok()) s = writeAll(header, sizeof header, 0, "CREATE THE JOURNAL");
  // A new name is durable only once its directory is: without this, a power cut could
  // take the journal away with every save noted in it.
  if (s.ok() && syncWrites_ && name == NameDurable::Now) s = syncDirectoryOf(io_, path, "CREATE THE JOURNAL");
  if (!s.ok()) close();
  startRound();
  return s;
}

FileStatus ChangeJournal::open(const std::filesystem::path& path, State& state) {
  close();
  const int fd = io_.open(path, OpenMode::Existing);
  if (fd == -ENOENT) {
    state = State::Missing;
    return FileStatus::success();
  }
  if (fd < 0) return systemError(fd, "OPEN THE JOURNAL");
  file_ = FileHandle(io_, fd);
  uint8_t header[kHeaderLength];
  const long got = io_.read(file_.fd(), header, sizeof header, 0);
  if (got < 0) {
    close();
    return systemError(static_cast<int>(got), "READ THE JOURNAL");
  }
  const bool sound = got == static_cast<long>(kHeaderLength) && header[0] == kSignature[0] &&
                     header[1] == kSignature[1] && header[2] == kVersion && header[3] <= kInUse &&
                     getLittleEndian(header + kHeaderChecked, 4) == checksumOf(header, kHeaderChecked);
  run_ = sound ? getLittleEndian(header + 4, 8) : 0;
  state = !sound ? State::Unreadable : header[3] == kInUse ? State::InUse : State::Clean;
  filesIdentity_.clear();
  const uint8_t* identity = header + kIdentityAt;
  if (state == State::Clean && std::any_of(identity, identity + kIdentityLength, [](uint8_t b) { return b != 0; }))
    filesIdentity_.assign(reinterpret_cast<const char*>(identity), kIdentityLength);
  startRound();
  return FileStatus::success();
}

std::vector<std::string> ChangeJournal::notes() {
  std::vector<std::string> out;
  if (!file_.isOpen() || run_ == 0) return out;
  const int64_t size = io_.size(file_.fd());
  if (size <= static_cast<int64_t>(kFirstNote)) return out;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (io_.read(file_.fd(), bytes.data(), bytes.size(), 0) != size) return out;
  uint32_t round = 0;
  for (size_t at = kFirstNote; at + kNoteHead + kNoteTail <= bytes.size();) {
    const uint8_t* head = &bytes[at];
    const uint64_t length = getLittleEndian(head + 16, 4);
    if (length > bytes.size() - at - kNoteHead - kNoteTail) break;
    const size_t whole = kNoteHead + static_cast<size_t>(length);
    if (getLittleEndian(head + whole, 4) != checksumOf(head, whole) || getLittleEndian(head, 8) != run_) break;
    if (out.empty()) round = static_cast<uint32_t>(getLittleEndian(head + 8, 4));
    if (getLittleEndian(head + 8, 4) != round || getLittleEndian(head + 12, 4) != out.size() + 1) break;
    out.emplace_back(reinterpret_cast<const char*>(head + kNoteHead), static_cast<size_t>(length));
    at += whole + kNoteTail;
  }
  return out;
}

void ChangeJournal::beginRun() {
  // A number no earlier run had: its notes, still in the file, are then never read back
  // as this run's.
  std::random_device random;
  do run_ = (static_cast<uint64_t>(random()) << 32) ^ random();
  while (run_ == 0);
  round_ = 0;
  startRound();
  headerDue_ = true;
}

FileStatus ChangeJournal::markInUse() {
  beginRun();
  uint8_t header[kHeaderLength];
  headerBytes(kInUse, header);
  FileStatus s = writeAll(header, sizeof header, 0, "WRITE THE JOURNAL");
  if (s.ok()) headerDue_ = false;
  return s;
}

FileStatus ChangeJournal::markClean(std::string_view filesIdentity) {
  // The clean header may still be the one on disk.
  if (headerDue_ && filesIdentity == filesIdentity_) return FileStatus::success();
  uint8_t header[kHeaderLength];
  headerBytes(kClean, header);
  if (filesIdentity.size() == kIdentityLength) std::memcpy(header + kIdentityAt, filesIdentity.data(), kIdentityLength);
  putLittleEndian(header + kHeaderChecked, checksumOf(header, kHeaderChecked), 4);
  FileStatus s = writeAll(header, sizeof header, 0, "WRITE THE JOURNAL");
  filesIdentity_ = s.ok() ? std::string(filesIdentity) : std::string();
  return s;
}

bool ChangeJournal::fits(std::string_view note) const {
  return end_ + kNoteHead + note.size() + kNoteTail <= kCapacity || end_ == kFirstNote;
}

void ChangeJournal::startRound() {
  ++round_;
  sequence_ = 0;
  end_ = kFirstNote;
}

FileStatus ChangeJournal::append(std::string_view note) {
  // With the run's header due, the write starts at the header and covers the gap before
  // the first note, which is then the next thing in the file.
  const uint64_t from = headerDue_ ? 0 : end_;
  std::vector<uint8_t> bytes(end_ - from + kNoteHead + note.size() + kNoteTail, 0);
  if (headerDue_) headerBytes(kInUse, bytes.data());
  uint8_t* at = &bytes[end_ - from];
  putLittleEndian(at, run_, 8);
  putLittleEndian(at + 8, round_, 4);
  putLittleEndian(at + 12, sequence_ + 1, 4);
  putLittleEndian(at + 16, note.size(), 4);
  std::memcpy(at + kNoteHead, note.data(), note.size());
  putLittleEndian(at + kNoteHead + note.size(), checksumOf(at, kNoteHead + note.size()), 4);
  if (FileStatus s = writeAll(bytes.data(), bytes.size(), from, "WRITE THE JOURNAL"); !s.ok()) return s;
  headerDue_ = false;
  ++sequence_;
  end_ += kNoteHead + note.size() + kNoteTail;
  return FileStatus::success();
}

}  // namespace domira
