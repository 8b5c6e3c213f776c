// The data file of one record file: its 85-byte header, the field and key definitions,
// and the numbered record places with their 5-byte prefixes and the chain of deleted
// places. It knows the bytes on disk and the order in which a change must reach them;
// which records a key lists is the key index's business.
//
// Invariants that hold on disk after every single write, so that a crash between any
// two writes loses at most the operation in flight:
//  - a place that the header counts (1 .. highest) was completely written before the
//    header counted it; bytes after the last counted place are an unfinished addition;
//  - the chain of deleted places names only places whose status says deleted: a place
//    is marked deleted before it joins the chain and leaves the chain before it is
//    written live again;
//  - a place that is marked deleted but is not on the chain, or counts that disagree
//    with the places, cost only space; BUILD finds and repairs them.
// A write torn by a power cut is the one thing these cannot cover; for that, each change
// is noted durably in the journal before it is made (DataChange::redoNote, change_journal.h)
// and made again at the next start. So the writes of a change need not be flushed one by
// one: they are flushed together when the journal is full and at a normal end.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "data/fields.h"
#include "files/file_checksum.h"
#include "files/file_status.h"
#include "files/write_whole.h"
#include "pc/clock.h"
#include "pc/file_handle.h"
#include "pc/file_io.h"
#include "pc/byte_order.h"

namespace domira {

// Status bits of a record prefix.
inline constexpr uint8_t kPlaceAdded = 0x01;
inline constexpr uint8_t kPlaceChanged = 0x04;
inline constexpr uint8_t kPlaceDeleted = 0x10;

// The data file's two signature bytes, "DR" (DOMIRA records). Two different printable
// bytes: a hex dump shows them plainly, and a reader that took them in the wrong byte
// order would see "RD" and refuse the file.
inline constexpr uint8_t kDataSignature[2] = {'D', 'R'};

class FileHeader {
 public:
  static FileHeader fresh(const FileDef& def, ClockReading now);
  static FileHeader fromBytes(std::span<const uint8_t> bytes);

  uint32_t records() const { return get32(header_at::Records); }
  uint32_t deleted() const { return get32(header_at::Deleted); }
  uint32_t highest() const { return get32(header_at::Highest); }
  uint32_t firstDeleted() const { return get32(header_at::FirstDeleted); }
  void setRecords(uint32_t n) { set32(header_at::Records, n); }
  void setDeleted(uint32_t n) { set32(header_at::Deleted, n); }
  void setHighest(uint32_t n) {
    set32(header_at::Highest, n);
    if (n > 0 && get32(header_at::Lowest) == 0) set32(header_at::Lowest, 1);
  }
  void setFirstDeleted(uint32_t n) { set32(header_at::FirstDeleted, n); }
  void stampChange(ClockReading now);

  uint16_t attributes() const { return get16(header_at::Attributes); }
  uint8_t keyCount() const { return bytes_[header_at::KeyCount]; }
  uint16_t fieldCount() const { return get16(header_at::FieldCount); }
  uint16_t storedRecordLength() const { return get16(header_at::StoredLength); }
  uint32_t firstRecordOffset() const { return get32(header_at::FirstRecord); }
  bool signatureIsOurs() const { return bytes_[header_at::Signature] == kDataSignature[0] && bytes_[header_at::Signature + 1] == kDataSignature[1]; }

  const std::array<uint8_t, kFixedHeaderLength>& bytes() const { return bytes_; }

 private:
  uint16_t get16(int at) const;
  uint32_t get32(int at) const;
  void set16(int at, uint16_t v);
  void set32(int at, uint32_t v);
  std::array<uint8_t, kFixedHeaderLength> bytes_{};
};

// The field definitions and the key definition of a file, as CREATE writes them.
std::vector<uint8_t> fieldDefinitionsOf(const FileDef& def);
std::vector<uint8_t> keyDefinitionOf(const FileDef& def);
// The whole of a data file as CREATE writes it with `header`: no places yet.
std::vector<uint8_t> freshDataImage(const FileDef& def, const FileHeader& header);

// The writes one change makes to the data file, in the order they must reach the disk,
// each with the bytes it covers now (put back should a later write fail), and the header
// the change leaves behind.
struct DataChange {
  struct Write {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> before;  // empty for a place not yet counted
    bool memo = false;            // a write to the memo file, which the same note covers
  };
  FileHeader headerBefore, headerAfter;
  std::vector<Write> writes;

  // The change as a note for the journal, kept there durably before the first write: a
  // crash that tears or loses one of the writes is then mended by writing them all again.
  std::string redoNote() const;
  // The change that puts back what this one writes (a new place excepted: the header
  // put back no longer counts it).
  DataChange inverse() const;
};

// A record place as stored: the prefix and the record bytes.
struct Place {
  uint8_t status = 0;
  uint32_t link = 0;
  std::vector<uint8_t> record;
  bool deleted() const { return status & kPlaceDeleted; }
};

class DataFile {
 public:
  DataFile(const FileDef& def, FileIo& io);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // What OPEN found beyond outright refusal.
  struct Findings {
    bool needsRepair = false;  // counts, chain or an unfinished addition: BUILD repairs
    // A length the header cannot explain (error 90): refused only once the journal has
    // made its changes, which mend most such lengths left by a power cut.
    FileStatus lengthFault;
  };
  // Opens and locks the file and checks it against the definition: error 2, 5, 32, 42,
  // 90 or a disk error; throws InvalidRecordDeclaration for a foreign record layout.
  FileStatus open(const std::filesystem::path& path, Findings& findings);
  // The findings from the header and length held now (after reload(), say).
  void judge(Findings& findings);
  // Writes an empty file under a temporary name and puts it in place, opened and locked.
  FileStatus create(const std::filesystem::path& path, ClockReading now);
  void close();
  bool isOpen() const { return file_.isOpen(); }
  void setSyncWrites(bool on) { syncWrites_ = on; }

  const FileHeader& header() const { return header_; }
  uint32_t places() const { return header_.highest(); }

  // One place, read directly (or from the read-ahead when it holds it).
  FileStatus read(uint32_t number, Place& out);
  // One place through a large read-ahead, for passes in record order: the prefix and
  // record bytes, or null when the place cannot be read.
  const uint8_t* readAhead(uint32_t number) {
    if (number >= aheadFirst_ && number - aheadFirst_ < aheadCount_) return &aheadBase_[(number - aheadFirst_) * stored_];
    return fillAhead(number);
  }
  // The first or last place at or after / at or before `number` that is not deleted,
  // through the read-ahead; 0 when there is none.
  uint32_t liveAtOrAfter(uint32_t number) {
    // Most often the very place asked for, already read ahead.
    if (const uint8_t* p = number >= aheadFirst_ && number - aheadFirst_ < aheadCount_
                               ? &aheadBase_[(number - aheadFirst_) * stored_]
                               : nullptr;
        p && !(p[0] & kPlaceDeleted))
      return number;
    return liveAtOrAfterSearch(number);
  }
  uint32_t liveAtOrBefore(uint32_t number);

  // The place an addition takes: the head of the deleted chain when it can be used,
  // else the place after the last.
  uint32_t placeForAddition();
  // The changes of ADD (into `number`, from placeForAddition), PUT and DELETE, worked out
  // without writing anything; `old` is the place as just read (live).
  FileStatus planAdd(uint32_t number, uint32_t link, std::span<const uint8_t> record, ClockReading now,
                     DataChange& change);
  FileStatus planRewrite(uint32_t number, const Place& old, uint8_t status, uint32_t link,
                         std::span<const uint8_t> record, ClockReading now, DataChange& change);
  FileStatus planRemove(uint32_t number, const Place& old, ClockReading now, DataChange& change);
  // Where a change's memo writes go (MemoFile::writeAt); an error for a file without memos.
  using MemoWriter = std::function<FileStatus(uint64_t offset, std::span<const uint8_t> bytes)>;
  // Makes the writes in order, without flushing them: the change's note is durable in
  // the journal before, and flush() makes them durable when the journal is full or the
  // run ends. On failure the writes made are put back in reverse order, as far as the
  // disk allows, and the header is read again.
  FileStatus apply(const DataChange& change, const MemoWriter& memo);
  FileStatus flush(const char* doing = "WRITE THE DATA FILE");
  // After a crash: the writes of the journal's notes, changes that follow one another
  // from the last flush on, made again in order, the data file's flushed (the memo file
  // is the caller's to flush). A note that does not fit the files ends them.
  FileStatus redo(const std::vector<std::string>& notes, const MemoWriter& memo);

  // The file's length as the system has it now. A file cut from outside the program so
  // that it no longer holds every counted place is an error (and is read only through
  // read() from then on): a read through the view of a page that is gone would end the
  // program, and a write past the end would leave a hole of blank places.
  FileStatus verifyLength();

  // A batch's addition (record_file.h): a new place after the last, counted in the header
  // held here, not in the one on disk. The places gather in memory and go to the file in
  // large writes (WriteBehind), each after a look at the file's length: a file cut from
  // outside meanwhile is not written past its end (error 90).
  FileStatus appendPlace(uint32_t link, std::span<const uint8_t> record, uint32_t& number);
  // The places gathered and then the header held here, stamped `now`, written over the
  // one on disk, not flushed (a batch's commit).
  FileStatus writeHeldHeader(ClockReading now);
  // Back to `header`, the file cut to `length` bytes (a batch taken back); not flushed.
  FileStatus restore(const FileHeader& header, uint64_t length);
  // Where the file ends, the places gathered included.
  uint64_t length() const { return behind_.empty() ? static_cast<uint64_t>(length_) : behind_.end(); }

  // The repairs that BUILD makes after a full pass: the unfinished tail is cut, the chain
  // of deleted places is relinked when it does not hold exactly `deletedPlaces`
  // (ascending), and the counts are set to what the pass found.
  FileStatus repair(const std::vector<uint32_t>& deletedPlaces, uint32_t liveRecords, ClockReading now);
  // What repair() would drop: bytes after the last counted place, and a chain that does
  // not hold exactly `deletedPlaces` (relinked).
  // The checksum of the whole file as it is on disk now.
  FileStatus checksum(uint64_t& sum) {
    if (FileStatus s = writeBehind(); !s.ok()) return s;
    return checksumOfFile(io_, file_.fd(), sum);
  }
  bool hasUnfinishedTail() const { return static_cast<uint64_t>(length_) > endOfPlaces(); }
  bool chainHolds(const std::vector<uint32_t>& deletedPlaces);

  // Sets the memo link of each of these live places to 0 (links that lead to no memo of
  // their own, found by BUILD).
  FileStatus clearLinks(const std::vector<uint32_t>& places);

  // After a failed change: takes the header and length from the disk again, since a
  // write reported as failed may have reached it. False when even that fails.
  bool reload();

  // Why the last read-ahead gave no place: a failed read as its cause, or a file cut
  // short; success when it gave one.
  FileStatus readAheadFault() const { return aheadFault_; }
  // Every place in turn, through the read-ahead: `visit(number, place)` with the prefix and
  // record bytes.
  template <typename Visit>
  FileStatus forEachPlace(Visit&& visit) {
    for (uint32_t n = 1; n <= header_.highest(); ++n) {
      const uint8_t* p = readAhead(n);
      if (!p) return readAheadFault();
      visit(n, p);
    }
    return FileStatus::success();
  }

 private:
  uint64_t offsetOf(uint32_t number) const;
  uint64_t endOfPlaces() const;  // where the place after the last counted one begins
  FileStatus writeDurably(const void* bytes, size_t count, uint64_t offset, const char* doing);
  FileStatus writeBytes(const void* bytes, size_t count, uint64_t offset, const char* doing);
  // A note read back: the headers before and after its change, and its writes.
  struct Mend {
    FileHeader before, after;
    struct Write {
      uint64_t offset;
      std::string_view bytes;
      bool memo;
    };
    std::vector<Write> writes;
  };
  std::optional<Mend> mendOf(std::string_view note) const;
  FileStatus writeHeader(const FileHeader& header);
  // The places gathered by appendPlace() written out; before every other read or write.
  FileStatus writeBehind();
  FileStatus syncFile(const char* doing);
  std::vector<uint8_t> placeImage(uint8_t status, uint32_t link, std::span<const uint8_t> record) const;
  void forgetReadAhead() { aheadCount_ = 0; }
  const uint8_t* fillAhead(uint32_t number);
  uint32_t liveAtOrAfterSearch(uint32_t number);

  const FileDef& def_;
  const size_t stored_;       // bytes of one place: prefix and record
  const uint64_t firstPlace_;  // where place 1 begins
  FileIo& io_;
  FileHandle file_;
  bool syncWrites_ = true;
  FileHeader header_;
  int64_t length_ = 0;  // on disk: the places gathered in behind_ not included
  std::filesystem::path path_;
  WriteBehind behind_;

  FileStatus aheadFault_;
  // The file seen through the file system's view where it has one: a read is then a copy
  // from the page cache, with no call into the system, and a pass in record order reads
  // the places where they lie. The view reaches past the file's end, so that it seldom has
  // to be made again as the file grows; only the bytes inside length_ are read from it.
  const uint8_t* inView(uint64_t offset, size_t count);
  void endView();
  const uint8_t* view_ = nullptr;
  uint64_t viewLength_ = 0;

  std::vector<uint8_t> ahead_;
  const uint8_t* aheadBase_ = nullptr;  // ahead_, or the view
  uint32_t aheadFirst_ = 0;
  uint32_t aheadCount_ = 0;
};


}  // namespace domira
