/*
 * Keeps the memo slots and the chain of free ones, with three ways to write. store() and release()
 * write at once, planStore() and planRelease() only list writes for writeAt() to make, and
 * appendSlot() gathers new slots in memory. slots_ already counts the gathered slots while length_
 * covers only what is in the file, so slot reads and writes pass through writeBehind() first.
 * open() or create() must come before any of them.
 */
#include "files/memo_file.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "data/fields.h"
#include "files/data_file.h"
#include "files/write_whole.h"

namespace domira {

namespace {

FileStatus memoDamaged(const char* what) { return fileError(file_error::DamagedFile, std::string("MEMO FILE ") + what); }
}  // namespace

MemoFile::~MemoFile() { close(); }

void MemoFile::close() {
  behind_.discard();  // slots of a batch never committed, which is taken back
  file_.close();
}

// Slot 1 lies at 6 and slot 3 at 6 + 2 * 110 = 226. The number is widened before multiplying,
// since the offsets of high slots do not fit 32 bits.
uint64_t MemoFile::offsetOf(uint32_t slot) const {
  return kMemoHeaderLength + (static_cast<uint64_t>(slot) - 1) * kSlotLength;
}

FileStatus MemoFile::open(const std::filesystem::path& path, bool& needsRepair) {
  close();
  needsRepair = false;
  const int fd = io_.open(path, OpenMode::Existing);
  if (fd == -ENOENT) return fileError(file_error::MemoNotFound, "MEMO FILE NOT FOUND");
  if (fd < 0) return systemError(fd, "OPEN THE MEMO FILE");
  file_ = FileHandle(io_, fd);
  const int64_t size = io_.size(file_.fd());
  uint8_t header[kMemoHeaderLength];
  const long got = size < 0 ? size : io_.read(file_.fd(), header, sizeof header, 0);
  if (got < 0) {
    close();
    return systemError(static_cast<int>(got), "READ THE MEMO FILE");
  }
  if (got < kMemoHeaderLength || header[0] != kMemoSignature[0] || header[1] != kMemoSignature[1]) {
    close();
    return memoDamaged("IS NOT A MEMO FILE OF THIS PROGRAM");
  }
  length_ = static_cast<uint64_t>(size);
  const uint64_t whole = (length_ - kMemoHeaderLength) / kSlotLength;
  // The cap keeps slots_ + 1, the number of the next new slot, from wrapping round to 0, which
  // means no memo.
  if (whole > UINT32_MAX - 1) {
    close();
    return memoDamaged("IS TOO LARGE");
  }
  slots_ = static_cast<uint32_t>(whole);
  firstFree_ = get32le(header + 2);
  // Comes last because it reads the slot the head names, and so needs file_, length_, slots_ and
  // firstFree_ set.
  needsRepair = this->needsRepair();
  return FileStatus::success();
}

bool MemoFile::needsRepair() {
  // A part slot at the end is an unfinished addition; it is written over by the next one.
  if ((length_ - kMemoHeaderLength) % kSlotLength != 0) return true;
  // Looks only at the first slot of the chain; freeChain() is what walks it to the end.
  Slot s;
  return firstFree_ != 0 && (firstFree_ > slots_ || !readSlot(firstFree_, s).ok() || s.status != kSlotFree);
}

FileStatus MemoFile::create(const std::filesystem::path& path, NameDurable name) {
  close();
  const int fd = io_.open(path, OpenMode::Fresh);
  if (fd < 0) return systemError(fd, "CREATE THE MEMO FILE");
  file_ = FileHandle(io_, fd);
  const std::array<uint8_t, kMemoHeaderLength> header = freshImage();
  FileStatus s = writeDurably(header.data(), header.size(), 0);
  if (s.ok() && syncWrites_ && name == NameDurable::Now) s = syncDirectoryOf(io_, path, "CREATE THE MEMO FILE");
  if (!s.ok()) {
    close();
    return s;
  }
  slots_ = 0;
  firstFree_ = 0;
  return FileStatus::success();
}

FileStatus MemoFile::writeBehind() {
  const uint64_t end = behind_.end();
  if (behind_.empty()) return FileStatus::success();
  if (FileStatus s = behind_.writeOut(io_, file_.fd(), "WRITE THE MEMO FILE"); !s.ok()) return s;
  length_ = std::max(length_, end);
  return FileStatus::success();
}

FileStatus MemoFile::writeBytes(const void* bytes, size_t count, uint64_t offset) {
  // Gathered slots go first, so that the file receives the writes in the order they were made.
  if (FileStatus s = writeBehind(); !s.ok()) return s;
  if (FileStatus s = writeWhole(io_, file_.fd(), bytes, count, offset, "WRITE THE MEMO FILE"); !s.ok()) return s;
  if (offset + count > length_) length_ = offset + count;
  return FileStatus::success();
}

FileStatus MemoFile::writeDurably(const void* bytes, size_t count, uint64_t offset) {
  if (FileStatus s = writeBytes(bytes, count, offset); !s.ok()) return s;
  if (!syncWrites_) return FileStatus::success();
  const int r = io_.sync(file_.fd());
  return r < 0 ? systemError(r, "WRITE THE MEMO FILE") : FileStatus::success();
}

FileStatus MemoFile::flush() {
  if (FileStatus s = writeBehind(); !s.ok()) return s;
  behind_.release();
  if (!syncWrites_) return FileStatus::success();
  const int r = io_.sync(file_.fd());
  return r < 0 ? systemError(r, "WRITE THE MEMO FILE") : FileStatus::success();
}

FileStatus MemoFile::readSlot(uint32_t slot, Slot& out) {
  if (!file_.isOpen() || slot == 0 || slot > slots_) return memoDamaged("LINK LEADS NOWHERE");
  // A slot just appended is counted in slots_ but may still be in memory, where the read below
  // would miss it.
  if (FileStatus s = writeBehind(); !s.ok()) return s;
  uint8_t bytes[kSlotLength];
  const long got = io_.read(file_.fd(), bytes, sizeof bytes, offsetOf(slot));
  if (got < 0) return systemError(static_cast<int>(got), "READ THE MEMO FILE");
  if (got < kSlotLength) return memoDamaged("IS CUT SHORT");
  out.status = bytes[0];
  out.link = get32le(bytes + 1);
  out.text.assign(reinterpret_cast<const char*>(bytes + 5), kMemoLength);
  return FileStatus::success();
}

std::vector<uint8_t> MemoFile::slotImage(uint8_t status, uint32_t link, std::string_view text) const {
  std::vector<uint8_t> bytes(kSlotLength);
  bytes[0] = status;
  put32le(&bytes[1], link);
  // Text past 105 characters is cut and shorter text filled with blanks: ABC takes bytes 5 to 7,
  // and the other 102 are blank.
  for (int i = 0; i < kMemoLength; ++i) bytes[5 + i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
  return bytes;
}

FileStatus MemoFile::writeSlot(uint32_t slot, uint8_t status, uint32_t link, std::string_view text) {
  const std::vector<uint8_t> bytes = slotImage(status, link, text);
  return writeDurably(bytes.data(), bytes.size(), offsetOf(slot));
}

namespace {
std::vector<uint8_t> le32Bytes(uint32_t v) {
  std::vector<uint8_t> b(4);
  put32le(b.data(), v);
  return b;
}
}  // namespace

// Chooses a slot as store() does, but moves only `plan`, not slots_ or firstFree_. With head 3 and
// slot 3 linking to 2, it lists the head going from 3 to 2, then slot 3 in use. Slots are read
// from the file, not from the planned writes: one released earlier in the same plan still reads as
// in use, and the chain would be dropped.
FileStatus MemoFile::planStore(Plan& plan, uint32_t owner, std::string_view text, uint32_t& slot,
                               std::vector<DataChange::Write>& writes) {
  slot = 0;
  const auto setHead = [&](uint32_t to) {
    writes.push_back({2, le32Bytes(to), le32Bytes(plan.firstFree), true});
    plan.firstFree = to;
  };
  if (plan.firstFree != 0) {
    Slot head;
    if (plan.firstFree <= slots_ && readSlot(plan.firstFree, head).ok() && head.status == kSlotFree) {
      const uint32_t taken = plan.firstFree;
      setHead(head.link);
      writes.push_back({offsetOf(taken), slotImage(kSlotInUse, owner, text), slotImage(head.status, head.link, head.text), true});
      slot = taken;
      return FileStatus::success();
    }
    // A chain that names a slot in use is dropped: its slots are lost until BUILD, but
    // no memo is ever written over.
    setHead(0);
  }
  // Counted from plan.slots, not slots_, so that two new slots in one plan get different numbers.
  const uint32_t fresh = plan.slots + 1;
  writes.push_back({offsetOf(fresh), slotImage(kSlotInUse, owner, text), {}, true});
  plan.slots = fresh;
  slot = fresh;
  return FileStatus::success();
}

void MemoFile::planRelease(Plan& plan, uint32_t slot, uint32_t owner, std::vector<DataChange::Write>& writes) {
  Slot was;
  if (slot == 0 || slot > slots_ || !readSlot(slot, was).ok() || was.status != kSlotInUse || was.link != owner) return;
  // Releasing slot 3 with head 2 marks slot 3 free and linked to 2, then makes the head 3. In this
  // order the head does not name a slot still in use.
  writes.push_back({offsetOf(slot), slotImage(kSlotFree, plan.firstFree, ""), slotImage(was.status, was.link, was.text), true});
  writes.push_back({2, le32Bytes(slot), le32Bytes(plan.firstFree), true});
  plan.firstFree = slot;
}

FileStatus MemoFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
  const bool head = offset == 2 && bytes.size() == 4;
  // Offset 226 with 110 bytes fits, as 226 - 6 is a multiple of 110; a write across two slots is
  // refused.
  const bool wholeSlot = offset >= kMemoHeaderLength && (offset - kMemoHeaderLength) % kSlotLength == 0 &&
                         bytes.size() == static_cast<size_t>(kSlotLength);
  if (!file_.isOpen() || (!head && !wholeSlot)) return memoDamaged("CHANGE DOES NOT FIT THE FILE");
  if (FileStatus s = writeBytes(bytes.data(), bytes.size(), offset); !s.ok()) return s;
  if (head) firstFree_ = get32le(bytes.data());
  // The write may have added a slot, so the count is taken from the length again, held low enough
  // that slots_ + 1 cannot wrap.
  slots_ = static_cast<uint32_t>(std::min<uint64_t>((length_ - kMemoHeaderLength) / kSlotLength, UINT32_MAX - 1));
  return FileStatus::success();
}

FileStatus MemoFile::appendSlot(uint32_t owner, std::string_view text, uint32_t& slot) {
  // After the last whole slot, over any part one.
  if (!file_.isOpen()) return memoDamaged("IS NOT OPEN");
  const uint32_t fresh = slots_ + 1;
  // The gathered slots have one start and one end, so a slot that does not follow directly on them
  // waits until they are written out.
  if (!behind_.empty() && behind_.end() != offsetOf(fresh)) {
    if (FileStatus s = writeBehind(); !s.ok()) return s;
  }
  const std::vector<uint8_t> bytes = slotImage(kSlotInUse, owner, text);
  std::copy(bytes.begin(), bytes.end(), behind_.add(offsetOf(fresh), bytes.size()));
  slots_ = fresh;
  slot = fresh;
  return behind_.full() ? writeBehind() : FileStatus::success();
}

FileStatus MemoFile::restore(uint64_t length) {
  // When the gathered slots all lie at or past the cut they are dropped unwritten; otherwise they
  // are written first and the surplus is truncated.
  if (behind_.start() >= length) behind_.discard();
  if (FileStatus s = writeBehind(); !s.ok()) return s;
  if (length_ > length) {
    if (const int r = io_.truncate(file_.fd(), length); r < 0) return systemError(r, "TAKE BACK THE ADDITIONS");
    length_ = length;
  }
  // A cut to 226 leaves (226 - 6) / 110 = 2 slots. The free chain stays as it is, since
  // appendSlot() does not touch it.
  slots_ = static_cast<uint32_t>((length_ - kMemoHeaderLength) / kSlotLength);
  return FileStatus::success();
}

FileStatus MemoFile::writeFirstFree(uint32_t slot) {
  uint8_t link[4];
  put32le(link, slot);
  FileStatus s = writeDurably(link, sizeof link, 2);
  if (s.ok()) firstFree_ = slot;
  return s;
}

FileStatus MemoFile::read(uint32_t slot, uint32_t owner, std::string& text) {
  // Set first, so that the early returns, a failed read included, leave a blank memo.
  text.assign(kMemoLength, ' ');
  if (slot == 0) return FileStatus::success();
  Slot s;
  if (slot > slots_) return FileStatus::success();  // a link into nothing reads as no memo
  if (FileStatus st = readSlot(slot, s); !st.ok()) return st;
  if (s.status == kSlotInUse && s.link == owner) text = std::move(s.text);
  return FileStatus::success();
}

bool MemoFile::reload() {
  behind_.discard();  // the slots counted from the disk do not include them
  if (!file_.isOpen()) return false;
  uint8_t header[kMemoHeaderLength];
  const int64_t size = io_.size(file_.fd());
  if (size < kMemoHeaderLength || io_.read(file_.fd(), header, sizeof header, 0) != kMemoHeaderLength) return false;
  length_ = static_cast<uint64_t>(size);
  slots_ = static_cast<uint32_t>(std::min<uint64_t>((length_ - kMemoHeaderLength) / kSlotLength, UINT32_MAX - 1));
  firstFree_ = get32le(header + 2);
  return true;
}

bool MemoFile::belongsTo(uint32_t slot, uint32_t owner) {
  Slot s;
  return slot != 0 && slot <= slots_ && readSlot(slot, s).ok() && s.status == kSlotInUse && s.link == owner;
}

// The head moves on before the slot is filled. A stop between the two writes leaves the slot off
// the chain and still marked free, never on the chain and in use.
FileStatus MemoFile::store(uint32_t owner, std::string_view text, uint32_t& slot) {
  slot = 0;
  if (firstFree_ != 0) {
    Slot head;
    if (firstFree_ <= slots_ && readSlot(firstFree_, head).ok() && head.status == kSlotFree) {
      const uint32_t taken = firstFree_;
      if (FileStatus s = writeFirstFree(head.link); !s.ok()) return s;
      // Off the chain now: should the slot not be written whole, it is only lost space.
      if (FileStatus s = writeSlot(taken, kSlotInUse, owner, text); !s.ok()) return s;
      slot = taken;
      return FileStatus::success();
    }
    // A chain that names a slot in use is dropped: its slots are lost until BUILD, but
    // no memo is ever written over.
    if (FileStatus s = writeFirstFree(0); !s.ok()) return s;
  }
  const uint32_t fresh = slots_ + 1;
  if (FileStatus s = writeSlot(fresh, kSlotInUse, owner, text); !s.ok()) return s;
  // Only after the write: a failed one leaves the count as it was, and the next new memo goes over
  // the same place.
  slots_ = fresh;
  slot = fresh;
  return FileStatus::success();
}

// True also when the slot is not the owner's, as there is nothing to free. The slot is linked to
// the old head before the head names it; if that second write fails, the slot is free but off the
// chain.
bool MemoFile::release(uint32_t slot, uint32_t owner) {
  if (!belongsTo(slot, owner)) return true;
  return writeSlot(slot, kSlotFree, firstFree_, "").ok() && writeFirstFree(slot).ok();
}

// The set of slots seen stops a chain that comes round, such as 2, 5, 2. On false, `chain` still
// holds the slots walked before the break.
bool MemoFile::freeChain(std::vector<uint32_t>& chain) {
  chain.clear();
  std::unordered_set<uint32_t> seen;
  for (uint32_t n = firstFree_; n != 0;) {
    Slot s;
    if (n > slots_ || !seen.insert(n).second || !readSlot(n, s).ok() || s.status != kSlotFree) return false;
    chain.push_back(n);
    n = s.link;
  }
  return true;
}

// The whole slots end at offsetOf(slots_ + 1): with 2 slots that is 226, so a length of 300 shows
// a part slot.
bool MemoFile::hasPartSlot() const { return length_ > offsetOf(slots_ + 1); }

uint32_t MemoFile::memosNoRecordOwns(const std::vector<bool>& inUse) {
  uint32_t count = 0;
  for (uint32_t n = 1; n <= slots_; ++n) {
    Slot s;
    // Slots beyond the end of `inUse` count as unowned; unreadable slots and blank memos are left
    // out of the count.
    if ((n >= inUse.size() || !inUse[n]) && readSlot(n, s).ok() && s.status == kSlotInUse &&
        s.text.find_first_not_of(' ') != std::string::npos)
      ++count;
  }
  return count;
}

FileStatus MemoFile::repair(const std::vector<bool>& inUse) {
  const uint64_t end = kMemoHeaderLength + static_cast<uint64_t>(slots_) * kSlotLength;
  if (length_ > end) {
    if (const int r = io_.truncate(file_.fd(), end); r < 0) return systemError(r, "REPAIR THE MEMO FILE");
    // The cut is made durable before the chain is rewritten over it.
    if (syncWrites_) {
      if (const int r = io_.sync(file_.fd()); r < 0) return systemError(r, "REPAIR THE MEMO FILE");
    }
    length_ = end;
  }
  std::vector<uint32_t> wanted;
  for (uint32_t n = 1; n <= slots_; ++n)
    if (n >= inUse.size() || !inUse[n]) wanted.push_back(n);
  std::vector<uint32_t> chain;
  if (freeChain(chain)) {
    // Only which slots are on the chain matters, not their order, so a copy is sorted to compare
    // with the ascending `wanted`.
    std::vector<uint32_t> sorted = chain;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == wanted) return FileStatus::success();
  }
  // Emptied first, then every unused slot marked free and linked, then the head set.
  if (FileStatus s = writeFirstFree(0); !s.ok()) return s;
  const bool syncEach = syncWrites_;
  // One flush after the loop serves all the slots; the setting is put back before a failure is
  // returned.
  syncWrites_ = false;
  FileStatus result;
  // With 5 slots of which 1 and 3 are in use, `wanted` is 2, 4, 5: slot 2 links to 4, 4 to 5 and 5
  // to 0, and the head becomes 2.
  for (size_t i = 0; i < wanted.size() && result.ok(); ++i)
    result = writeSlot(wanted[i], kSlotFree, i + 1 < wanted.size() ? wanted[i + 1] : 0, "");
  syncWrites_ = syncEach;
  if (!result.ok()) return result;
  if (syncWrites_) {
    if (const int r = io_.sync(file_.fd()); r < 0) return systemError(r, "REPAIR THE MEMO FILE");
  }
  // Set only after the slots have been written and flushed; a stop before this leaves the head 0,
  // an empty chain that names no half-linked slot.
  return writeFirstFree(wanted.empty() ? 0 : wanted.front());
}

}  // namespace domira
