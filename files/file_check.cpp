/*
 * Checks each file set of a data directory against its definition and its parts against each
 * other, and gathers findings, lines to show and notes. checkDirectory() runs checkFile() for
 * every definition in kFiles, and checkFile() lets one FileChecker make its passes in a fixed
 * order: journal, header, record places, deleted chain, counts, keys, memos. The header pass
 * settles where the places lie and how many there are; the pass over the places then fills Places,
 * from which the later passes work, so neither can be moved back. Report counts the problems on
 * the way and adds its closing lines when it is destroyed.
 */
#include "files/file_check.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <numeric>

#include <xxhash.h>

#include "data/codec.h"
#include "data/layouts.h"
#include "data/record_buffer.h"
#include "files/change_journal.h"
#include "files/data_file.h"
#include "files/key_entry.h"
#include "files/key_index.h"
#include "files/memo_file.h"
#include "pc/file_handle.h"

namespace domira {

namespace {
// A file with thousands of problems of one kind shows this many and counts the rest.
constexpr size_t kLinesPerKind = 10;
// The kind of the problems of a whole file, which are few and always shown.
constexpr const char* kWholeFile = "";

std::string number(uint64_t n) { return std::to_string(n); }
// Gives two upper-case digits after the prefix, so 10 becomes 0x0A. visitPlace() cuts the first
// two characters off again to show a row of bytes, and so depends on the prefix being that long.
std::string hexByte(uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// The lines of one file's check, grouped by kind so that a flood of one kind does not
// hide the others.
class Report {
 public:
  explicit Report(FileCheck& check) : check_(check) {}
  // The closing lines are written here because the final counts are not known sooner. The
  // FileCheck must outlive the report, and its lines are complete only once the report is gone.
  ~Report() {
    for (const auto& [kind, tally] : kinds_)
      if (tally.count > kLinesPerKind)
        check_.lines.push_back(tally.file + ": " + number(tally.count - kLinesPerKind) + " more " + kind);
  }
  // A note is shown but not counted, so a file with notes alone still has no problems.
  void note(std::string line) { check_.notes.push_back(std::move(line)); }
  // `kind` names problems of this sort in the plural, for the line that counts the rest.
  void add(const std::string& file, const std::string& kind, std::string line) {
    // Counted before the limit is looked at, so the total includes problems whose lines are left
    // out.
    ++check_.problems;
    if (kind.empty()) return check_.lines.push_back(std::move(line));
    Tally& t = kinds_[kind];
    // The file name is kept per kind and the last one given stays, so a kind should be used for
    // one file name only; otherwise the closing line would put all the rest under the last.
    t.file = file;
    // The count goes up whether or not the line is kept. With 13 problems of a kind the first 10
    // find counts 0 to 9 and are shown, the other three are not, and the destructor writes "3
    // more".
    if (t.count++ < kLinesPerKind) check_.lines.push_back(std::move(line));
  }

 private:
  struct Tally {
    std::string file;
    size_t count = 0;
  };
  FileCheck& check_;
  std::map<std::string, Tally> kinds_;
};

// The file system beneath, for reading only: the check never writes, and what it hands
// the journal's and the key file's own readers cannot write either.
class ReadOnlyFileIo : public FileIo {
 public:
  explicit ReadOnlyFileIo(FileIo& under) : under_(under) {}
  int open(const std::filesystem::path& path, OpenMode mode) override {
    // These two modes are refused outright, as opening for reading would not give their callers
    // what they asked for. The other modes are turned into plain reading below, except the one for
    // reading through a link, which is passed on as it is.
    if (mode == OpenMode::Fresh || mode == OpenMode::New) return -EROFS;
    return under_.open(path, mode == OpenMode::ReadingLinked ? mode : OpenMode::Reading);
  }
  int close(int fd) override { return under_.close(fd); }
  long read(int fd, void* into, size_t count, uint64_t offset) override { return under_.read(fd, into, count, offset); }
  int64_t size(int fd) override { return under_.size(fd); }
  // From here on each call that would change something, locks included, answers with the negative
  // error number of a read-only file system, in the same form as the real calls' failures.
  long write(int, const void*, size_t, uint64_t) override { return -EROFS; }
  int sync(int) override { return -EROFS; }
  int truncate(int, uint64_t) override { return -EROFS; }
  int lock(int) override { return -EROFS; }
  int lockDirectory(const std::filesystem::path&) override { return -EROFS; }
  int rename(const std::filesystem::path&, const std::filesystem::path&) override { return -EROFS; }
  int remove(const std::filesystem::path&) override { return -EROFS; }
  int syncDirectory(const std::filesystem::path&) override { return -EROFS; }
  bool readsOnly() const override { return true; }

 private:
  FileIo& under_;
};

// A file opened for reading only, that remembers the first fault met.
class ReadOnlyFile {
 public:
  // The file is opened in the body and not in the initialiser list: error_ is declared after
  // file_, so its starting 0 would be set after the opening and wipe out the fault stored there.
  ReadOnlyFile(FileIo& io, const std::filesystem::path& path) : io_(io) { file_ = openFile(io, path, OpenMode::Reading, error_); }

  bool isOpen() const { return file_.isOpen(); }
  // True once opening or a read failed: error() says why.
  bool failed() const { return error_ != 0; }
  // Faults are kept as negative error numbers, as the FileIo calls return them, and strerror()
  // wants the positive one.
  std::string error() const { return std::strerror(-error_); }
  uint64_t size() const {
    const int64_t size = io_.size(file_.fd());
    return size < 0 ? 0 : static_cast<uint64_t>(size);
  }
  // Bytes read; fewer than asked only at the end of the file or on a fault.
  size_t read(void* into, size_t count, uint64_t offset) {
    const long got = io_.read(file_.fd(), into, count, offset);
    if (got >= 0) return static_cast<size_t>(got);
    // A fault and the end of the file both give a short count; failed() tells them apart
    // afterwards.
    error_ = static_cast<int>(got);
    return 0;
  }

 private:
  FileIo& io_;
  FileHandle file_;
  int error_ = 0;
};

// Half byte 0 must be 0 or 8, the next `digits` half bytes must be decimal digits, and what is
// left of the width must be zero. With width 3 and 4 digits, 81 23 40 is readable; 81 23 45 fails
// on its last half byte and 8A 23 40 on its second.
bool packedIsReadable(const uint8_t* bytes, int width, int digits) {
  const auto nibble = [&](int i) { return i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 15; };
  if (nibble(0) != 0 && nibble(0) != 8) return false;
  for (int i = 1; i <= digits; ++i)
    if (nibble(i) > 9) return false;
  for (int i = digits + 1; i < 2 * width; ++i)
    if (nibble(i) != 0) return false;
  return true;
}

// Everything the pass over the data file learned, for the key and memo checks after it.
struct Places {
  // The vectors below hold one element more than this, so that a place number is its own index and
  // 0 can mean "none".
  uint32_t scanned = 0;                // places read: 1 .. scanned
  std::vector<uint8_t> deleted;        // by place number
  // One field with two meanings: for a deleted place the next place on the deleted chain, for a
  // live one the slot of its memo, and 0 for none in both. Look at `deleted` before using it.
  std::vector<uint32_t> links;         // by place number
  // By place number: a checksum of the key entry of a keyed live record, 0 for none. The
  // key file is walked in its own order and each entry compared with its record's.
  std::vector<uint64_t> entrySums;
  // The length of the key value plus four bytes for the record number.
  size_t entryWidth = 0;
  uint32_t live = 0, deletedCount = 0;
};

class FileChecker {
 public:
  FileChecker(const FileDef& def, const std::filesystem::path& directory, FileIo& io, FileCheck& check)
      : io_(io),
        def_(def),
        check_(check),
        found_(check.findings),
        report_(check),
        dataName_(def.diskName),
        keyName_(siblingName(def, ".K01")),
        memoName_(siblingName(def, ".MEM")),
        journalName_(siblingName(def, ".JNL")),
        dataPath_(directory / dataName_),
        keyPath_(directory / keyName_),
        memoPath_(directory / memoName_),
        journalPath_(directory / journalName_) {}

  // The journal is looked at before the header, so that a pending one is reported even when the
  // header ends the check. The record count is set last and stays as it was when the check stops
  // early.
  void run() {
    std::error_code ec;
    if (!std::filesystem::exists(dataPath_, ec)) {
      // A missing data file is a finding and no problem in itself, since the start-up makes it; a
      // memo file left without its data file is one. An error while looking counts as missing.
      found_.dataMissing = true;
      if (def_.hasMemo && std::filesystem::exists(memoPath_, ec))
        report_.add(memoName_, kWholeFile, memoName_ + ": there is no " + dataName_ + " beside it; the start-up would make both anew");
      return;
    }
    // The program opens none of them through a link.
    for (const auto& [path, name] : {std::pair{dataPath_, dataName_}, {keyPath_, keyName_}, {memoPath_, memoName_},
                                     {journalPath_, journalName_}})
      if (isSymbolicLink(path) && (path != memoPath_ || def_.hasMemo)) {
        // The first link found ends the check before any of the files is opened. A link in the
        // memo file's place matters only for a definition that has memos.
        unusable(name + ": a symbolic link, which the program does not open");
        return;
      }
    ReadOnlyFile data(io_, dataPath_);
    if (!data.isOpen()) {
      unusable(dataName_ + ": cannot be read: " + data.error());
      return;
    }
    checkJournal();
    if (!checkHeader(data)) return;
    checkPlaces(data);
    checkChain();
    checkCounts();
    checkKeys(data);
    if (def_.hasMemo) checkMemo();
    check_.records = places_.live;
  }

 private:
  // Records that cannot be read at all: nothing further is checked.
  bool unusable(std::string line) {
    // The line is kept twice, as the finding and as a shown problem. The result is false so that
    // checkHeader() can return it directly.
    found_.unusable = line;
    report_.add(dataName_, kWholeFile, std::move(line));
    return false;
  }
  std::string at(uint32_t record) const { return dataName_ + " record " + number(record) + ": "; }

  // The journal's own reader is used, on the read-only file system. A journal that is missing, or
  // in a state other than the two below, gives no line.
  void checkJournal() {
    ChangeJournal journal(io_);
    ChangeJournal::State state = ChangeJournal::State::Missing;
    if (FileStatus s = journal.open(journalPath_, state); !s.ok())
      return report_.add(journalName_, kWholeFile, journalName_ + ": cannot be read: " + s.text);
    if (state == ChangeJournal::State::InUse) {
      found_.journalPending = true;
      const size_t notes = journal.notes().size();
      report_.add(journalName_, kWholeFile,
                  journalName_ + ": the last run did not end normally; the next start makes its " + number(notes) +
                      (notes == 1 ? " noted change" : " noted changes") + " again and builds the key file anew");
    } else if (state == ChangeJournal::State::Unreadable) {
      found_.journalPending = true;
      report_.add(journalName_, kWholeFile,
                  journalName_ + ": its header cannot be read, as it was being written when the last run ended; "
                                 "the next start builds the key file anew");
    }
  }

  // False means that the places cannot be found or understood, and run() stops. Differences that
  // leave the layout intact, such as names, the key definition or the number of places, are
  // reported and the result is still true.
  bool checkHeader(ReadOnlyFile& data) {
    const uint64_t length = data.size();
    const std::vector<uint8_t> fields = fieldDefinitionsOf(def_);
    const std::vector<uint8_t> key = keyDefinitionOf(def_);
    // Sized for the fixed header, the field definitions and the key definition in one read. A
    // shorter file leaves the rest zero, and `got` tells how much is real.
    std::vector<uint8_t> head(kFixedHeaderLength + fields.size() + key.size());
    const size_t got = data.read(head.data(), head.size(), 0);
    if (data.failed()) return unusable(dataName_ + ": cannot be read: " + data.error());
    if (got < kFixedHeaderLength) return unusable(dataName_ + ": " + number(length) + " bytes, too short for a header");
    header_ = FileHeader::fromBytes(head);
    if (!header_.signatureIsOurs()) return unusable(dataName_ + ": not a data file of this program");
    if (header_.storedRecordLength() != def_.storedRecordLength())
      return unusable(dataName_ + ": the header gives records of " + number(header_.storedRecordLength()) +
                      " bytes; this file's are " + number(def_.storedRecordLength()));
    if (header_.firstRecordOffset() != static_cast<uint32_t>(def_.firstRecordOffset()))
      return unusable(dataName_ + ": the header puts the first record at " + number(header_.firstRecordOffset()) +
                      "; this file's is at " + number(def_.firstRecordOffset()));
    // Only these two attributes are compared; a difference in another bit is passed over here.
    constexpr uint16_t kCheckedAttributes = kFileHasMemo | kFileReuseDeleted;
    if ((header_.attributes() & kCheckedAttributes) != (def_.attributes() & kCheckedAttributes) ||
        header_.keyCount() != 1 || header_.fieldCount() != def_.fields.size())
      return unusable(dataName_ + ": the header's attributes, key or field count are not this file's");
    // Tested after the fixed header, so that a file of another kind is called that and not a short
    // one. Past this line all the definitions are in `head`, which the comparisons below rely on.
    if (got < head.size()) return unusable(dataName_ + ": cut short inside its field and key definitions");
    for (size_t i = 0; i < def_.fields.size(); ++i) {
      const auto stored = head.begin() + kFixedHeaderLength + i * kFieldDefinitionLength;
      // Compared one definition at a time, so that the message can name the first field that
      // differs.
      if (!std::equal(stored, stored + kFieldDefinitionLength, fields.begin() + i * kFieldDefinitionLength))
        return unusable(dataName_ + ": field definition " + number(i + 1) + " is not that of " +
                        std::string(def_.fields[i].name));
    }
    const FileHeader own = FileHeader::fresh(def_, ClockReading{{2000, 1, 1}, 0});  // the time is not compared
    for (const FixedHeaderPart& part : kFixedHeaderParts) {
      // Takes the same part out of either header. Only the parts listed in kFixedHeaderParts are
      // compared, against a header freshly made from the definition, and every differing part gets
      // its own line.
      const auto at = [&](const FileHeader& h) { return h.bytes().begin() + part.offset; };
      if (std::equal(at(own), at(own) + part.width, at(header_))) continue;
      found_.headerNamesDiffer = true;
      report_.add(dataName_, kWholeFile,
                  dataName_ + ": header bytes " + number(part.offset) + " to " + number(part.offset + part.width - 1) +
                      " (" + part.what + ") are not this file's");
    }
    if (!std::equal(key.begin(), key.end(), head.begin() + kFixedHeaderLength + fields.size())) {
      found_.keyDefinitionDiffers = true;
      report_.add(dataName_, kWholeFile,
                  dataName_ + ": the key definition is not that of " + std::string(def_.key.name) +
                      " (the start-up refuses it: INVALID KEY DECLARATION)");
    }

    const uint64_t first = header_.firstRecordOffset();
    const size_t stored = def_.storedRecordLength();
    found_.countedPlaces = header_.highest();
    // Rounded down to whole places. With the first record at 500, places of 100 bytes and a length
    // of 1250, there are 7 whole places and 50 bytes after them. If the header counts 8, the file
    // is cut short; if it counts 7, the 50 bytes are an unfinished addition; if it counts 6, there
    // are 150 bytes too many, which is more than one addition leaves.
    found_.wholePlaces = static_cast<uint32_t>(std::min<uint64_t>((length - first) / stored, UINT32_MAX));
    found_.bytesAfterPlaces = (length - first) - uint64_t{found_.wholePlaces} * stored;
    const uint32_t counted = found_.countedPlaces, whole = found_.wholePlaces;
    const uint64_t tail = found_.bytesAfterPlaces;
    if (whole < counted) {
      report_.add(dataName_, kWholeFile,
                  dataName_ + ": cut short: the header counts " + number(counted) + " record places, the file holds " +
                      number(whole) + (tail ? " and " + number(tail) + " bytes of the next" : ""));
    } else if (whole > counted || tail > 0) {
      const uint64_t extra = uint64_t{whole - counted} * stored + tail;
      // One place or less beyond the count is what a single addition can leave before the header
      // is brought up to date; a whole place more is still within that.
      if (extra <= stored) {
        found_.unfinishedAddition = true;
        report_.add(dataName_, kWholeFile,
                    dataName_ + ": " + number(extra) + " bytes after record place " + number(counted) +
                        ": an addition that never finished");
      } else {
        report_.add(dataName_, kWholeFile,
                    dataName_ + ": holds " + number(whole) + " whole record places, the header counts only " +
                        number(counted));
      }
    }
    return true;
  }

  void checkPlaces(ReadOnlyFile& data) {
    const size_t stored = def_.storedRecordLength();
    const size_t recordLength = def_.recordLength();
    Places& p = places_;
    // The smaller of the two, so that neither places beyond the end of the file nor places the
    // header does not count are visited.
    p.scanned = std::min(found_.countedPlaces, found_.wholePlaces);
    p.deleted.assign(p.scanned + 1, 0);
    p.links.assign(p.scanned + 1, 0);
    p.entrySums.assign(p.scanned + 1, 0);
    p.entryWidth = static_cast<size_t>(def_.keyLength()) + 4;
    entry_.resize(p.entryWidth);
    // About a mebibyte is read at a time, in whole places: 3495 of them for places of 300 bytes.
    // At least one is read, even if a place is larger than that, as a step of 0 would keep the
    // loop from advancing.
    const uint32_t perRead = static_cast<uint32_t>(std::max<size_t>(1, (1 << 20) / stored));
    std::vector<uint8_t> chunk;
    for (uint32_t from = 1; from <= p.scanned; from += perRead) {
      const uint32_t count = std::min(perRead, p.scanned - from + 1);
      chunk.resize(count * stored);
      if (data.read(chunk.data(), chunk.size(), header_.firstRecordOffset() + uint64_t{from - 1} * stored) <
          chunk.size()) {
        // Lowered to the last place really visited, so that the later passes do not take the
        // untouched zeros after it for live records. The vectors keep their larger size, which
        // does no harm as the loops go by `scanned`.
        p.scanned = from - 1;
        unusable(dataName_ + ": cannot be read past record place " + number(from - 1) + ": " + data.error());
        return;
      }
      for (uint32_t i = 0; i < count; ++i) visitPlace(from + i, &chunk[i * stored], recordLength);
    }
  }

  void visitPlace(uint32_t n, const uint8_t* place, size_t recordLength) {
    Places& p = places_;
    const uint8_t status = place[0];
    p.links[n] = get32le(place + 1);
    // A deleted place gives only its link and its mark. Its old contents are not judged, and its
    // entry checksum stays 0, so the key file must not list it.
    if (status & kPlaceDeleted) {
      p.deleted[n] = 1;
      ++p.deletedCount;
      return;
    }
    // Counted before its soundness is known: the header's count is compared with all places not
    // marked deleted, damaged ones included.
    ++p.live;
    const uint8_t* record = place + kRecordPrefixLength;
    bool sound = true;
    // Tested first because an all-zero place also lacks the added bit; otherwise it would be
    // reported as a foreign status as well.
    if (neverWritten(place, def_)) {
      sound = false;
      report_.add(dataName_, "places never written", at(n) + "all zero bytes: a place never written");
    } else {
      if (!soundStatus(status)) {
        sound = false;
        report_.add(dataName_, "records with a foreign status",
                    at(n) + "status " + hexByte(status) + " is not one this program writes");
      }
      for (int field : unreadableFields(def_, record)) {
        sound = false;
        const FieldDef& fd = def_.fields[field];
        std::string bytes;
        for (int b = 0; b < fd.width(); ++b) bytes += (b ? " " : "") + hexByte(record[def_.fieldOffset(field) + b]).substr(2);
        report_.add(dataName_, "unreadable fields", at(n) + std::string(fd.name) + " cannot be read (" + bytes + ")");
      }
    }
    // The place is listed once, however many of its fields are unreadable.
    if (!sound) found_.unsoundPlaces.push_back(n);
    // An unsound record gets its checksum too, as the key file is compared with the bytes as they
    // stand.
    if (entryOf(n, record, recordLength)) p.entrySums[n] = entrySum(entry_);
  }

  // The key entry of the live record `record` of place `n` into entry_; false when the
  // key leaves its record out (a blank key value).
  bool entryOf(uint32_t n, const uint8_t* record, size_t recordLength) {
    std::span<const uint8_t> bytes(record, recordLength);
    if (!def_.key.keepsBlank() && keyIsBlankIn(def_, bytes)) return false;
    writeKeyValueOf(def_, bytes, reinterpret_cast<uint8_t*>(entry_.data()));
    // The number goes last and with its high byte first, so that comparing entries byte by byte
    // sorts equal key values by record number. Record 258 ends in 00 00 01 02 and comes after
    // record 3, 00 00 00 03.
    put32be(reinterpret_cast<uint8_t*>(&entry_[entry_.size() - 4]), n);
    return true;
  }
  static uint64_t entrySum(std::string_view entry) {
    const uint64_t sum = XXH3_64bits(entry.data(), entry.size());
    // Sums from the records and from the key file both go through here, so the change cannot make
    // equal entries differ.
    return sum == 0 ? 1 : sum;  // 0 stands for no entry
  }

  // Follows the links from the header and marks what it passes, then looks for deleted places
  // without a mark. Each step either marks a new place or stops, so the walk ends even on a loop.
  void checkChain() {
    Places& p = places_;
    std::vector<bool> onChain(p.scanned + 1, false);
    uint32_t from = 0;
    for (uint32_t n = header_.firstDeleted(); n != 0; n = p.links[n]) {
      const std::string where = from == 0 ? dataName_ + ": the header's first deleted record is "
                                          : at(from) + "the deleted chain leads on to record ";
      // The order matters: the range is tested before the number is used as an index. If the
      // header names 5, 5 links to 3 and 3 back to 5, the third step finds 5 marked and reports
      // that record 3 leads to 5 again.
      const char* fault = n > p.scanned ? ", past the end of the file"
                          : !p.deleted[n] ? ", which is not marked deleted"
                          : onChain[n]    ? " again: a loop"
                                          : nullptr;
      if (fault) {
        found_.chainBroken = true;
        report_.add(dataName_, "faults in the deleted chain", where + number(n) + fault);
        // The walk cannot go on from a bad link. Deleted places that lay behind it are then
        // reported one by one below.
        break;
      }
      onChain[n] = true;
      from = n;
    }
    for (uint32_t n = 1; n <= p.scanned; ++n)
      if (p.deleted[n] && !onChain[n]) {
        found_.chainBroken = true;
        report_.add(dataName_, "deleted records not on the deleted chain",
                    at(n) + "marked deleted but not on the deleted chain");
      }
  }

  void checkCounts() {
    if (found_.wholePlaces < found_.countedPlaces) return;  // a file cut short: its counts cannot agree
    if (header_.records() == places_.live && header_.deleted() == places_.deletedCount) return;
    found_.countsWrong = true;
    report_.add(dataName_, kWholeFile,
                dataName_ + ": the header counts " + number(header_.records()) +
                    (header_.records() == 1 ? " record and " : " records and ") +
                    number(header_.deleted()) + " deleted, the file holds " + number(places_.live) + " and " +
                    number(places_.deletedCount));
  }

  // Two records of one key value, in a key that refuses that: `first` the earlier in key order.
  void duplicate(uint32_t record, uint32_t first) {
    found_.duplicates.push_back(record);
    report_.add(dataName_, "duplicate keys",
                at(record) + "the same " + std::string(def_.key.name) + " as record " + number(first) +
                    ", which that key refuses");
  }

  // The key file is in key order already: it is walked once beside the records' entry
  // checksums. When it agrees with the records, the duplicates are neighbours in it.
  void checkKeys(ReadOnlyFile& data) {
    Places& p = places_;
    const size_t width = p.entryWidth;
    std::error_code ec;
    if (!std::filesystem::exists(keyPath_, ec)) {
      // A missing key file is a note and no problem, but the flag is still set. Duplicates are
      // looked for in the records themselves, since the start-up's building of the key would meet
      // them.
      found_.keysDiffer = true;
      report_.note(keyName_ + ": missing (the start-up builds it again)");
      return duplicatesInSortedEntries(data);
    }
    KeyIndex keys(width);
    keys.setFileIo(io_);
    if (const FileStatus opened = keys.openToRead(keyPath_); !opened.ok()) {
      found_.keysDiffer = true;
      report_.add(keyName_, kWholeFile, keyName_ + ": cannot be read: " + opened.text);
      return duplicatesInSortedEntries(data);
    }
    const auto differs = [&](std::string line) {
      found_.keysDiffer = true;
      report_.add(keyName_, "differences between the key file and the records", keyName_ + ": " + line);
    };
    std::vector<bool> listed(p.scanned + 1, false);
    std::vector<std::pair<uint32_t, uint32_t>> neighbours;  // record, the first of its key value
    std::string runKey;
    uint32_t runFirst = 0;
    for (auto e = keys.first(); e; e = keys.after(*e)) {
      const uint32_t n = recordNumberOfEntry(*e);
      if (n == 0 || n > p.scanned) {
        differs("lists record " + number(n) + ", which the data file does not hold");
      } else if (p.deleted[n]) {
        // As with the deleted chain, the number is known to be in range before the vectors are
        // asked about it.
        differs("lists record " + number(n) + ", which is deleted");
      } else if (listed[n] || p.entrySums[n] != entrySum(*e)) {
        // Covers three cases: a second entry for a record, an entry with another key value, and an
        // entry for a record the key leaves out. The last has checksum 0, which entrySum() does
        // not return.
        differs("lists record " + number(n) + " under a key value it does not have");
      } else {
        listed[n] = true;
        const std::string_view key = keyValueOfEntry(*e);
        if (runFirst != 0 && key == runKey) {
          // Each later record of a run is paired with the run's first, not with the one before it:
          // records 4, 9 and 12 of one value give 9 with 4 and 12 with 4. They are held back until
          // the whole key file is known to agree.
          neighbours.emplace_back(n, runFirst);
        } else {
          runKey.assign(key);
          // A run is told by its first record not being 0, so the starting empty `runKey` is not
          // taken for a value already met.
          runFirst = n;
        }
      }
    }
    if (keys.damaged()) differs("damaged");
    // The other direction: records that ought to have an entry and were not met in the walk.
    // Records left out of the key have checksum 0 and are not asked for.
    for (uint32_t n = 1; n <= p.scanned; ++n)
      if (p.entrySums[n] != 0 && !listed[n]) differs("record " + number(n) + " is missing");
    if (def_.key.allowsDuplicates()) return;
    // With a single difference the neighbours may be incomplete or wrong, so they are dropped and
    // the duplicates are worked out from the data file alone.
    if (found_.keysDiffer) return duplicatesInSortedEntries(data);
    for (const auto& [record, first] : neighbours) duplicate(record, first);
  }

  // The duplicates when the key file cannot tell them: the records' entries gathered again
  // and sorted.
  void duplicatesInSortedEntries(ReadOnlyFile& data) {
    if (def_.key.allowsDuplicates()) return;
    const Places& p = places_;
    const size_t width = p.entryWidth, stored = def_.storedRecordLength();
    std::vector<uint8_t> entries;
    std::vector<uint8_t> place(stored);
    for (uint32_t n = 1; n <= p.scanned; ++n) {
      if (p.entrySums[n] == 0) continue;
      // A read that fails gives up the search without reporting duplicates, as those found among
      // only some of the records would be incomplete.
      if (data.read(place.data(), stored, header_.firstRecordOffset() + uint64_t{n - 1} * stored) < stored) return;
      // The entry is made again from the record because the first pass kept only its checksum.
      if (!entryOf(n, place.data() + kRecordPrefixLength, def_.recordLength())) continue;
      entries.insert(entries.end(), entry_.begin(), entry_.end());
    }
    const size_t count = entries.size() / width;
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    const uint8_t* base = entries.data();
    // Only the order numbers are moved, not the entries. The comparison covers the record number
    // as well, so the first of each run is the lowest record with that value.
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return std::memcmp(base + a * width, base + b * width, width) < 0; });
    const auto entry = [&](size_t i) { return std::string_view(reinterpret_cast<const char*>(base + order[i] * width), width); };
    // Starts with the second entry, so none or one gives no duplicates. `first` stays at the head
    // of the run while `i` moves on, which gives the same pairs as the walk through the key file.
    for (size_t i = 1, first = 0; i < count; ++i) {
      if (keyValueOfEntry(entry(i)) != keyValueOfEntry(entry(first))) {
        first = i;
        continue;
      }
      duplicate(recordNumberOfEntry(entry(i)), recordNumberOfEntry(entry(first)));
    }
  }

  void checkMemo() {
    std::vector<std::pair<uint32_t, uint32_t>> links;  // record, slot
    // Deleted places are left out, as their link belongs to the deleted chain.
    for (uint32_t n = 1; n <= places_.scanned; ++n)
      if (!places_.deleted[n] && places_.links[n] != 0) links.emplace_back(n, places_.links[n]);
    // Used when the memo file is missing or cannot be used as a whole: every record with a memo
    // link is then listed, without a line for each.
    const auto allStray = [&] {
      for (const auto& [record, slot] : links) found_.strayMemoLinks.push_back(record);
    };
    std::error_code ec;
    if (!std::filesystem::exists(memoPath_, ec)) {
      found_.memoMissing = true;
      allStray();
      return report_.add(memoName_, kWholeFile, memoName_ + ": missing (the start-up refuses " + dataName_ +
                                                 " without it: MEMO FILE NOT FOUND)");
    }
    ReadOnlyFile memo(io_, memoPath_);
    uint8_t head[kMemoHeaderLength] = {};
    const uint64_t length = memo.isOpen() ? memo.size() : 0;
    // The order matters: the header is read only if the file is open, and the signature is looked
    // at only if the whole header came in.
    if (!memo.isOpen() || memo.read(head, sizeof head, 0) < sizeof head || head[0] != kMemoSignature[0] ||
        head[1] != kMemoSignature[1]) {
      found_.memoForeign = true;
      allStray();
      return report_.add(memoName_, kWholeFile, memoName_ + (!memo.failed() ? ": not a memo file of this program"
                                                                          : ": cannot be read: " + memo.error()));
    }
    const auto memoFault = [&](const std::string& kind, std::string line) {
      found_.memoNeedsBuild = true;
      report_.add(memoName_, kind, std::move(line));
    };
    const std::string slotAt = memoName_ + " slot ";
    // The limit is one below the largest 32-bit number, because the vectors below are made with
    // slots + 1 elements and that sum would otherwise wrap round to 0.
    const uint32_t slots = static_cast<uint32_t>(std::min<uint64_t>((length - kMemoHeaderLength) / kSlotLength, UINT32_MAX - 1));
    if (const uint64_t tail = (length - kMemoHeaderLength) % kSlotLength)
      memoFault(kWholeFile, memoName_ + ": " + number(tail) + " bytes after the last whole slot: a memo that never finished");

    std::vector<uint8_t> status(slots + 1, 0);
    std::vector<uint32_t> owner(slots + 1, 0);
    const uint32_t perRead = (1 << 20) / kSlotLength;
    std::vector<uint8_t> chunk;
    for (uint32_t from = 1; from <= slots; from += perRead) {
      const uint32_t count = std::min(perRead, slots - from + 1);
      chunk.resize(count * kSlotLength);
      if (memo.read(chunk.data(), chunk.size(), kMemoHeaderLength + uint64_t{from - 1} * kSlotLength) < chunk.size()) {
        // A fault part way counts like a foreign file: the slots read so far are not used, and the
        // chain and link checks are skipped.
        found_.memoForeign = true;
        allStray();
        return report_.add(memoName_, kWholeFile, memoName_ + ": cannot be read: " + memo.error());
      }
      for (uint32_t i = 0; i < count; ++i) {
        status[from + i] = chunk[i * kSlotLength];
        // For a slot in use this is the record it belongs to, for a free one the next slot on the
        // free chain.
        owner[from + i] = get32le(&chunk[i * kSlotLength + 1]);
        if (status[from + i] != kSlotInUse && status[from + i] != kSlotFree)
          memoFault("slots of a foreign status", slotAt + number(from + i) + ": status " + hexByte(status[from + i]) +
                                                      " is neither in use nor free");
      }
    }

    std::vector<bool> onChain(slots + 1, false);
    uint32_t from = 0;
    // The first free slot stands right after the two signature bytes. The walk keeps the rules of
    // checkChain(): range before index, a mark on each slot passed, and an end at the first fault.
    for (uint32_t n = get32le(head + 2); n != 0; n = owner[n]) {
      const std::string where =
          from == 0 ? memoName_ + ": the first free slot is " : slotAt + number(from) + ": the free chain leads on to slot ";
      const char* fault = n > slots                ? ", past the end of the file"
                          : status[n] != kSlotFree ? ", which is not free"
                          : onChain[n]             ? " again: a loop"
                                                   : nullptr;
      if (fault) {
        memoFault("faults in the free chain", where + number(n) + fault);
        break;
      }
      onChain[n] = true;
      from = n;
    }
    for (uint32_t n = 1; n <= slots; ++n)
      if (status[n] == kSlotFree && !onChain[n])
        memoFault("free slots not on the free chain", slotAt + number(n) + ": free but not on the free chain");

    // By slot number: the first record whose link names the slot, 0 for none so far.
    std::vector<uint32_t> namedBy(slots + 1, 0);
    for (const auto& [record, slot] : links) {
      const std::string where = at(record) + "its memo link names slot " + number(slot);
      std::string fault;
      // The first fault that fits is the one shown, and the range test has to lead. If records 5
      // and 8 both name slot 3, which belongs to 8, record 5 is told that the slot is record 8's,
      // and record 8 that record 5 names it too; both are listed as stray.
      if (slot > slots) fault = ", past the end of " + memoName_;
      else if (status[slot] != kSlotInUse) fault = ", which is not in use";
      else if (owner[slot] != record) fault = ", which belongs to record " + number(owner[slot]);
      else if (namedBy[slot] != 0) fault = ", which record " + number(namedBy[slot]) + " names too";
      // Set after the tests, or a record would find its own claim there. A wrong claim is noted
      // too, so that the rightful owner learns of it.
      if (slot <= slots && namedBy[slot] == 0) namedBy[slot] = record;
      if (fault.empty()) continue;
      found_.strayMemoLinks.push_back(record);
      report_.add(dataName_, "memo links to slots not their own", where + fault);
    }
    for (uint32_t n = 1; n <= slots; ++n) {
      if (status[n] != kSlotInUse) continue;
      const uint32_t o = owner[n];
      // Both sides must agree: the slot names a live record that was visited, and that record's
      // link names this slot. A slot 7 of record 12 fails if record 12 links to slot 9. The range
      // is tested before the two look-ups.
      const bool linked = o != 0 && o <= places_.scanned && !places_.deleted[o] && places_.links[o] == n;
      if (!linked)
        memoFault("slots in use that no record links to",
                  slotAt + number(n) + ": in use by record " + number(o) + ", which does not link to it");
    }
  }

  ReadOnlyFileIo io_;
  const FileDef& def_;
  FileCheck& check_;
  FileFindings& found_;
  Report report_;
  // The names stand before the paths on purpose: members are initialised in the order they are
  // declared, and each path is made from its name.
  const std::string dataName_, keyName_, memoName_, journalName_;
  const std::filesystem::path dataPath_, keyPath_, memoPath_, journalPath_;
  FileHeader header_;
  Places places_;
  std::string entry_;  // the key entry last made by entryOf()
};
}  // namespace

// The whole place is looked at, prefix included, so `place` must point to its start and hold the
// full stored length.
bool neverWritten(const uint8_t* place, const FileDef& def) {
  return std::all_of(place, place + def.storedRecordLength(), [](uint8_t b) { return b == 0; });
}

// Bits other than these three make a status foreign, and the added bit must be there: added with
// changed passes, changed alone or 0 does not.
bool soundStatus(uint8_t status) {
  return (status & ~(kPlaceAdded | kPlaceChanged | kPlaceDeleted)) == 0 && (status & kPlaceAdded);
}

// Gives indexes into def.fields, in field order, and an empty list when all can be read. `record`
// points past the place's prefix, as the field offsets are summed up from 0.
std::vector<int> unreadableFields(const FileDef& def, const uint8_t* record) {
  std::vector<int> out;
  int offset = 0;
  for (size_t i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.fields[i];
    const uint8_t* at = record + offset;
    offset += f.width();
    // The only long of the records is a birth date: a day number, or 0 for no date.
    const int32_t day = f.kind == FieldKind::Long ? decodeLong({at, 4}) : 0;
    // Text and the other kinds have no form that could be wrong and pass as they are. A day of 0
    // is allowed outside the valid range because it stands for no date.
    const bool readable = f.kind == FieldKind::Decimal ? packedIsReadable(at, f.width(), f.size)
                          : f.kind == FieldKind::Long  ? day == 0 || (day >= kFirstValidDay && day <= kLastValidDay)
                                                       : true;
    if (!readable) out.push_back(static_cast<int>(i));
  }
  return out;
}

FileCheck checkFile(const FileDef& def, const std::filesystem::path& directory, FileIo* io) {
  RealFileIo real;
  FileCheck check;
  // Only the address is kept, so the definition must outlive the result.
  check.def = &def;
  // The checker is a temporary and is gone at the end of this statement. That is when its report
  // adds the "more" lines, so they are in `check` before it is returned; a named checker would add
  // them only after the return value was formed.
  FileChecker(def, directory, io ? *io : real, check).run();
  return check;
}

DirectoryCheck checkDirectory(const std::filesystem::path& directory, FileIo* io) {
  DirectoryCheck result;
  // A file that cannot be used does not stop the others: each gets its own result, in the order of
  // kFiles.
  for (const FileDef& def : kFiles) result.files.push_back(checkFile(def, directory, io));
  return result;
}

// Can be larger than the number of lines: 13 duplicate keys count as 13 problems but give 11
// lines, ten of them single and one for the remaining three.
size_t DirectoryCheck::problems() const {
  size_t n = 0;
  for (const FileCheck& f : files) n += f.problems;
  return n;
}

std::vector<std::string> DirectoryCheck::lines() const {
  std::vector<std::string> out;
  for (const FileCheck& f : files) out.insert(out.end(), f.lines.begin(), f.lines.end());
  return out;
}

std::vector<std::string> DirectoryCheck::notes() const {
  std::vector<std::string> out;
  for (const FileCheck& f : files) out.insert(out.end(), f.notes.begin(), f.notes.end());
  return out;
}

// With four files, one of them missing, it may read "checked 3 files, 120 records (1 not made
// yet): 2 problems in 1 file". Notes are not mentioned, so "no problems" can stand beside them.
std::string DirectoryCheck::summary() const {
  size_t present = 0, records = 0, faulty = 0;
  for (const FileCheck& f : files) {
    // An unusable file counts as present but adds no records, as its count was not set.
    present += !f.findings.dataMissing;
    records += f.records;
    faulty += f.problems > 0;
  }
  std::string s = "checked " + number(present) + (present == 1 ? " file, " : " files, ") + number(records) +
                  (records == 1 ? " record" : " records");
  if (present < files.size()) s += " (" + number(files.size() - present) + " not made yet)";
  if (problems() == 0) return s + ": no problems";
  return s + ": " + number(problems()) + (problems() == 1 ? " problem in " : " problems in ") + number(faulty) +
         (faulty == 1 ? " file" : " files");
}

}  // namespace domira
