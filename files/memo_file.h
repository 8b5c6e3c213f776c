// The memo file of a record file with a memo: the 105-character memos of its records.
//
// Layout: a 6-byte header (the signature "DM", then the number of the first free slot,
// 4 bytes, 0 when there is none) and slots of 110 bytes from offset 6, numbered from 1:
// a status byte (in use or free), 4 bytes that hold the owning record's number while the
// slot is in use and the next free slot while it is free, and the 105 characters. A
// record's link names its slot; an all-blank memo has no slot and its link is 0.
//
// Invariants on disk after every single write:
//  - the free chain names only slots marked free, which no record links to: a slot
//    leaves the chain before it is written in use, and joins it only after the record
//    that linked to it has been rewritten without it;
//  - a slot is read as a record's memo only when it is in use and names that record as
//    its owner, so no state on the way hands one record's memo to another;
//  - a slot that is neither on the chain nor linked costs only space; BUILD frees it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/fields.h"
#include "files/data_file.h"
#include "files/file_checksum.h"
#include "files/file_status.h"
#include "files/write_whole.h"
#include "pc/file_handle.h"
#include "pc/file_io.h"

namespace domira {

// "DM" (DOMIRA memos): printable and plain in a hex dump, and told apart from the data
// file's "DR" at a glance.
inline constexpr uint8_t kMemoSignature[2] = {'D', 'M'};
inline constexpr int kMemoHeaderLength = 6;
// A slot: its status, its owner (or the next free slot) and the memo's characters.
inline constexpr uint8_t kSlotInUse = 0x01;
inline constexpr uint8_t kSlotFree = 0x10;
inline constexpr int kSlotLength = 1 + 4 + kMemoLength;

class MemoFile {
 public:
  explicit MemoFile(FileIo& io) : io_(io) {}
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  // Error 73 when the file is missing; `needsRepair` when its free chain is not sound.
  FileStatus open(const std::filesystem::path& path, bool& needsRepair);
  FileStatus create(const std::filesystem::path& path, NameDurable name = NameDurable::Now);
  // The whole of a memo file as create() writes it: the header of no free slot.
  static std::array<uint8_t, kMemoHeaderLength> freshImage() { return {kMemoSignature[0], kMemoSignature[1], 0, 0, 0, 0}; }
  void close();
  bool isOpen() const { return file_.isOpen(); }
  void setSyncWrites(bool on) { syncWrites_ = on; }
  // Flushes what was written with the flushing switched off.
  FileStatus flush();
  // Whether the file needs BUILD, from what is held now (after reload(), say).
  bool needsRepair();

  // The memo of record `owner` whose link is `slot`: blanks for slot 0, and blanks for a
  // slot that does not belong to that record.
  FileStatus read(uint32_t slot, uint32_t owner, std::string& text);
  // Stores a memo for record `owner` in a free slot (or a new one) and gives its number.
  FileStatus store(uint32_t owner, std::string_view text, uint32_t& slot);
  // A memo change worked out without writing, for the note of its record's change (which
  // then covers both files): the writes in order, each with the bytes it covers now.
  // `Plan` follows the free chain's head and the number of slots through the writes
  // planned so far.
  struct Plan {
    uint32_t firstFree;
    uint32_t slots;
  };
  Plan plan() const { return {firstFree_, slots_}; }
  // A slot for record `owner`'s memo: the head of the free chain, or a new one.
  FileStatus planStore(Plan& plan, uint32_t owner, std::string_view text, uint32_t& slot,
                       std::vector<DataChange::Write>& writes);
  // Record `owner`'s slot back on the free chain (nothing when it is not the owner's).
  void planRelease(Plan& plan, uint32_t slot, uint32_t owner, std::vector<DataChange::Write>& writes);
  // One write of a planned change, or of one made again after a crash: a whole slot or
  // the free chain's head. Not flushed.
  FileStatus writeAt(uint64_t offset, std::span<const uint8_t> bytes);

  // A batch's memo (record_file.h): a new slot after the last, not flushed; the header is
  // not touched. The slots gather in memory and go to the file in large writes.
  FileStatus appendSlot(uint32_t owner, std::string_view text, uint32_t& slot);
  // Cut back to `length` bytes (a batch taken back); not flushed.
  FileStatus restore(uint64_t length);
  uint64_t length() const { return behind_.empty() ? length_ : behind_.end(); }
  // Frees the slot of record `owner`. A failure (false) only leaves the slot unused until
  // BUILD frees it.
  bool release(uint32_t slot, uint32_t owner);

  // After a failed change: takes the free chain's head and the number of slots from the
  // disk again. False when even that fails.
  bool reload();

  // True when `slot` is in use by record `owner`.
  bool belongsTo(uint32_t slot, uint32_t owner);
  uint32_t slots() const { return slots_; }
  // Follows the free chain from its head: the slots on it, or nothing when it is broken
  // (it names a slot that is not free, leaves the file or comes round again).
  bool freeChain(std::vector<uint32_t>& chain);
  // After a full pass of the data file: every slot that no live record owns is put on
  // the free chain, which is rewritten when it differs; an unfinished slot at the end is
  // cut off.
  FileStatus repair(const std::vector<bool>& inUse);
  // What repair() would drop: a part slot at the end, and the memos of slots in use that
  // no live record owns (they go on the free chain, blanked).
  bool hasPartSlot() const;
  // The checksum of the whole file as it is on disk now.
  FileStatus checksum(uint64_t& sum) {
    if (FileStatus s = writeBehind(); !s.ok()) return s;
    return checksumOfFile(io_, file_.fd(), sum);
  }
  uint32_t memosNoRecordOwns(const std::vector<bool>& inUse);

 private:
  struct Slot {
    uint8_t status = 0;
    uint32_t link = 0;
    std::string text;
  };
  uint64_t offsetOf(uint32_t slot) const;
  FileStatus readSlot(uint32_t slot, Slot& out);
  FileStatus writeSlot(uint32_t slot, uint8_t status, uint32_t link, std::string_view text);
  FileStatus writeFirstFree(uint32_t slot);
  FileStatus writeDurably(const void* bytes, size_t count, uint64_t offset);
  FileStatus writeBytes(const void* bytes, size_t count, uint64_t offset);
  // The slots gathered by appendSlot() written out; before every other read or write.
  FileStatus writeBehind();
  std::vector<uint8_t> slotImage(uint8_t status, uint32_t link, std::string_view text) const;

  FileIo& io_;
  FileHandle file_;
  bool syncWrites_ = true;
  uint32_t slots_ = 0;
  uint32_t firstFree_ = 0;
  uint64_t length_ = 0;  // on disk: the slots gathered in behind_ not included
  WriteBehind behind_;
};

}  // namespace domira
