// RecordFile ties a file's parts together: the data file (the records), the key index
// (the order), the memo file and the journal. The data and memo files hold the truth,
// written in the order their invariants ask (data_file.h, memo_file.h); the key index can
// always be rebuilt from them. Before the first change of a run the journal is marked in
// use, and each change's note goes into it, flushed, before the data file is written: a
// save costs that one flush, and the next start after a crash makes the noted changes
// again and rebuilds the key index. A change that fails half-way leaves the journal
// marked in use, so that the next start rebuilds the key index and repairs what the
// failure left behind.
#include "files/record_file.h"


#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "data/layouts.h"
#include "files/change_journal.h"
#include "files/data_file.h"
#include "files/file_check.h"
#include "files/file_status.h"
#include "files/kept_original.h"
#include "files/key_entry.h"
#include "files/key_index.h"
#include "files/later_checks.h"
#include "files/memo_file.h"
#include "files/sorted_runs.h"
#include "pc/file_io.h"

namespace domira {

namespace {
constexpr char kKeyFormat = '1';  // the version of the entry layout written into each key file

// "1 RECORD", "3 RECORDS".
std::string counted(size_t n, const char* thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "S"); }
bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }
const FileStatus kNotAvailable{file_error::RecordNotAvailable, "RECORD NOT AVAILABLE"};
const FileStatus kNotFound{file_error::RecordNotFound, "RECORD NOT FOUND"};
const FileStatus kDuplicate{file_error::DuplicateKey, "CREATES DUPLICATE KEY"};
const FileStatus kRebuild{file_error::RebuildKeys, "KEY FILE MUST BE REBUILT"};
}  // namespace

class RecordFile::Impl {
 public:
  enum class State { Closed, Refused, Ready, Changing, Batch };  // record_file.h
  Impl(const FileDef& d, std::filesystem::path dir, FileIo* givenIo)
      : def(d),
        directory(std::move(dir)),
        buffer(d),
        io(givenIo ? *givenIo : ownIo),
        data(d, io),
        memo(io),
        keys(static_cast<size_t>(d.keyLength()) + 4),
        journal(io),
        laterChecks(io),
        dataPath(directory / std::string(d.diskName)),
        keyPath(directory / siblingName(d, ".K01")),
        memoPath(directory / siblingName(d, ".MEM")),
        journalPath(directory / siblingName(d, ".JNL")) {
    keys.setReadOnly(io.readsOnly());
    keys.setFileIo(io);
    std::vector<uint8_t> key = keyDefinitionOf(def);
    layoutNote.push_back(kKeyFormat);
    layoutNote.append(key.begin(), key.end());
  }

  const FileDef& def;
  std::filesystem::path directory;
  RecordBuffer buffer;
  RealFileIo ownIo;
  FileIo& io;
  SystemClock systemClock;
  Clock* clock = &systemClock;
  DataFile data;
  MemoFile memo;
  KeyIndex keys;
  ChangeJournal journal;
  LaterChecks laterChecks;
  const std::filesystem::path dataPath, keyPath, memoPath, journalPath;
  std::string layoutNote;

  bool syncWrites = true;   // flush every change (off only in the benchmarks)
  // The file's state and its moves (record_file.h lists them), checked at each move in
  // debug builds. Beside it, keysBehind: the key file may be behind the data file (a
  // change failed half-way, a key page could not be read), so a close leaves the journal
  // in use and the next start rebuilds the key file.
  State state = State::Closed;
  bool keysBehind = false;
  bool usable() const { return state == State::Ready || state == State::Changing || state == State::Batch; }
  bool markedInUse() const { return state == State::Changing || state == State::Batch; }
  static bool allowed(State from, State to) {
    switch (to) {
      case State::Closed: return true;
      case State::Refused: return true;
      case State::Ready: return from == State::Closed || from == State::Refused || from == State::Batch;
      case State::Changing: return from == State::Ready || from == State::Batch;
      case State::Batch: return from == State::Changing;
    }
    return false;
  }
  void become(State next) {
    assert(allowed(state, next));
    state = next;
    assert((state == State::Closed) == !data.isOpen());
    assert((state == State::Batch) == batch.has_value());
    assert(!markedInUse() || journal.isOpen());
  }
  FileStatus status;

  enum class Order { Key, Record } order = Order::Key;
  enum class Anchor { Start, End, Pivot, At } anchor = Anchor::Start;
  std::string entry;       // key order: the pivot or the entry last reached
  uint32_t placeNumber = 0;  // record order: the place last reached
  uint32_t current = 0;

  // What NEXT (forward) or PREVIOUS would reach from the present place, found by an EOF
  // or BOF test and kept for the read that follows it. Every move and change forgets it.
  struct Peek {
    bool valid = false;
    bool forward = true;
    uint32_t number = 0;  // 0: nothing there
    std::string entry;    // in key order
  } peek;
  void forgetPeek() { peek.valid = false; }

  FileStatus& fail(FileStatus s) { return status = std::move(s); }
  // False (with the error set) when the data file was cut from outside since the last
  // look: the file then takes no more changes in this run, and its key file is rebuilt
  // at the next start.
  bool lengthHolds() {
    FileStatus s = data.verifyLength();
    if (s.ok()) return true;
    failRefusingIfCut(std::move(s));
    return false;
  }
  // A batch looks at the length only when it writes: a cut found then ends the run's
  // changes just the same.
  void failRefusingIfCut(FileStatus s) {
    if (s.code == file_error::DamagedFile) {
      // A batch under way is taken back by the next start, from its begin mark.
      keysBehind = true;
      batch.reset();
      become(State::Refused);
    }
    fail(std::move(s));
  }
  void succeed() {
    status.code = file_error::None;
    status.text.clear();
  }
  bool keyed(std::span<const uint8_t> record) const {
    return def.key.keepsBlank() || !keyIsBlankIn(def, record);
  }
  std::string entryOf(std::span<const uint8_t> record, uint32_t number) const {
    return keyEntry(keyValueOf(def, record), number);
  }
  std::string headerNote() const {
    const auto& b = data.header().bytes();
    return std::string(b.begin(), b.end());
  }
  // What the key file notes of the data and memo files at a clean close: the header and
  // the checksum of each whole file, so that a record changed from outside is found at
  // the next OPEN. Empty when a file cannot be read through.
  std::string stateNote() {
    uint64_t sums[2] = {0, 0};
    if (!data.checksum(sums[0]).ok() || (def.hasMemo && !memo.checksum(sums[1]).ok())) return {};
    std::string note = headerNote();
    for (uint64_t sum : sums)
      appendLittleEndian(note, sum, 8);
    return note;
  }
  // How many entries of the key file at `path` (sealed, as the last run left it) are not
  // among the `count` entries given in key order: the records changed from outside.
  size_t entriesNotAmong(size_t count, const std::function<std::string_view(size_t)>& entryAt) {
    KeyIndex old(static_cast<size_t>(def.keyLength()) + 4);
    old.setFileIo(io);
    if (!old.open(keyPath).ok()) return 0;
    size_t differ = 0, i = 0;
    for (auto e = old.first(); e; e = old.after(*e)) {
      while (i < count && entryAt(i) < std::string_view(*e)) ++i;
      if (i >= count || entryAt(i) != std::string_view(*e)) ++differ;
    }
    return differ;
  }
  ClockReading now() { return clock->now(); }

  void closeAll() {
    keysMarked = false;
    laterChecks.cancel();
    identityDue = false;
    data.close();
    memo.close();
    keys.close();
    journal.close();
    keysBehind = false;
    batch.reset();
    become(State::Closed);
    current = 0;
    order = Order::Key;
    anchor = Anchor::Start;
    forgetPeek();
  }

  // Another record holding the buffer's key value in a key that refuses duplicates.
  bool heldByAnother(uint32_t self) {
    if (def.key.allowsDuplicates() || !keyed(buffer.bytes())) return false;
    return keyValueHeld(buffer.keyValue(), self);
  }
  // A record other than `self` listed under `key` in the key file.
  bool keyValueHeld(std::string_view key, uint32_t self) {
    const auto e = keys.atOrAfter(keyEntry(key, 0));
    return e && e->compare(0, key.size(), key) == 0 && recordNumberOfEntry(*e) != self;
  }

  // The current record, read for a change (PUT or DELETE): there must be one, still live,
  // and no batch of additions under way.
  FileStatus currentForChange(Place& old) {
    if (state != State::Ready && state != State::Changing) return kNotAvailable;
    if (current == 0) return kNotAvailable;
    if (FileStatus s = data.verifyLength(); !s.ok()) {
      if (s.code == file_error::DamagedFile) {
        keysBehind = true;
        become(State::Refused);
      }
      return s;
    }
    if (FileStatus s = data.read(current, old); !s.ok()) return s;
    if (old.deleted()) return kNotAvailable;
    return FileStatus::success();
  }

  // The first change of a run marks the key file in use and then the journal, whose mark
  // goes out with the change's note: a change's key entries come before its note
  // (changeKeysAndData()), and a run that ends between the two still leaves a key file
  // that the next start rebuilds. A batch changes the key file only after its begin
  // mark is durable, so it marks the key file only then (`keysToo` false).
  FileStatus markInUse(bool keysToo = true) {
    FileStatus s = keysToo ? markKeysInUse() : FileStatus::success();
    if (markedInUse() || !s.ok()) return s;
    if (!journal.isOpen()) s = journal.create(journalPath);
    if (!s.ok()) return s;
    journal.beginRun();
    become(State::Changing);
    return s;
  }
  bool keysMarked = false;  // the key file is marked in use for this run
  size_t sortRunLength = kSortRunLength;  // key entries BUILD sorts in memory at a time
  FileStatus markKeysInUse() {
    if (keysMarked) return FileStatus::success();
    FileStatus s = keys.markInUse();
    keysMarked = s.ok();
    return s;
  }

  // Fills the buffer (and the memo) from place `number`; `ahead` reads through the
  // read-ahead of a pass in record order.
  FileStatus readInto(uint32_t number, bool ahead) {
    uint32_t link;
    if (ahead) {
      const uint8_t* p = data.readAhead(number);
      if (!p || (p[0] & kPlaceDeleted)) return kNotAvailable;
      std::memcpy(buffer.bytes().data(), p + kRecordPrefixLength, buffer.bytes().size());
      link = get32le(p + 1);
    } else {
      Place p;
      if (FileStatus s = data.read(number, p); !s.ok()) return s;
      if (p.deleted()) return kNotAvailable;
      std::copy(p.record.begin(), p.record.end(), buffer.bytes().begin());
      link = p.link;
    }
    if (def.hasMemo) {
      std::string text;
      if (FileStatus s = memo.read(link, number, text); !s.ok()) return s;
      buffer.setMemo(text);
    }
    return FileStatus::success();
  }

  std::optional<std::string> nextEntry() {
    switch (anchor) {
      case Anchor::Start: return keys.first();
      case Anchor::End: return std::nullopt;
      case Anchor::Pivot: return keys.atOrAfter(entry);
      case Anchor::At: return keys.after(entry);
    }
    return std::nullopt;
  }
  std::optional<std::string> previousEntry() {
    switch (anchor) {
      case Anchor::Start: return std::nullopt;
      case Anchor::End: return keys.last();
      case Anchor::Pivot: return keys.atOrBefore(entry);
      case Anchor::At: return keys.before(entry);
    }
    return std::nullopt;
  }
  uint32_t nextPlace() {
    switch (anchor) {
      case Anchor::Start: return data.liveAtOrAfter(1);
      case Anchor::At: return placeNumber == UINT32_MAX ? 0 : data.liveAtOrAfter(placeNumber + 1);
      default: return 0;
    }
  }
  uint32_t previousPlace() {
    switch (anchor) {
      case Anchor::End: return data.liveAtOrBefore(data.places());
      case Anchor::At: return placeNumber <= 1 ? 0 : data.liveAtOrBefore(placeNumber - 1);
      default: return 0;
    }
  }

  // The record number one step forward or back in the current order would reach, 0 at
  // an end. The place does not move.
  uint32_t look(bool forward) {
    if (peek.valid && peek.forward == forward) return peek.number;
    peek.valid = true;
    peek.forward = forward;
    if (order == Order::Record) return peek.number = forward ? nextPlace() : previousPlace();
    auto e = forward ? nextEntry() : previousEntry();
    if (keys.damaged()) keysBehind = true;  // the next start rebuilds it
    peek.number = e ? recordNumberOfEntry(*e) : 0;
    if (e) peek.entry = std::move(*e);
    return peek.number;
  }
  // Moves to what look() found.
  void moveToPeek() {
    anchor = Anchor::At;
    if (order == Order::Record) placeNumber = peek.number;
    else entry.swap(peek.entry);
    forgetPeek();
  }

  // A read in record order that failed for its own cause (an I/O error, a file cut
  // short): said as such, and not taken for the end of the file.
  FileStatus recordOrderFault() const {
    if (order != Order::Record) return FileStatus::success();
    FileStatus s = data.readAheadFault();
    return s.code == file_error::DiskError || s.code == file_error::DamagedFile ? s : FileStatus::success();
  }

  void read(bool forward) {
    if (!usable()) return void(fail(kNotAvailable));
    if (!lengthHolds()) return;
    const uint32_t n = look(forward);
    if (FileStatus s = recordOrderFault(); n == 0 && !s.ok()) return void(fail(s));
    if (n == 0) return void(fail(keys.damaged() ? kRebuild : kNotAvailable));
    if (order == Order::Record && !def.hasMemo) {
      // The way of a totals pass: straight from the read-ahead into the buffer.
      if (const uint8_t* p = data.readAhead(n); p && !(p[0] & kPlaceDeleted)) {
        std::memcpy(buffer.bytes().data(), p + kRecordPrefixLength, buffer.bytes().size());
        anchor = Anchor::At;
        placeNumber = n;
        forgetPeek();
        current = n;
        return succeed();
      }
    }
    if (FileStatus s = readInto(n, order == Order::Record); !s.ok()) {
      if (FileStatus fault = recordOrderFault(); !fault.ok()) return void(fail(fault));
      return void(fail(s == kNotAvailable && order == Order::Key ? kRebuild : s));
    }
    moveToPeek();
    current = n;
    succeed();
  }

  // Makes record `number` (just read into the buffer) the place of the current order.
  void positionAt(uint32_t number) {
    forgetPeek();
    current = number;
    anchor = Anchor::At;
    placeNumber = number;
    entry = entryOf(buffer.bytes(), number);
  }

  // A change failed part-way. A write reported as failed may still have reached the
  // disk, so the headers are taken from there again; no space that the change may have
  // taken is given back here (that could hand out a memo still linked), and the key
  // index stays marked in use so that the next start rebuilds it and repairs the rest.
  void changeFailed(FileStatus s) {
    forgetPeek();
    keysBehind = true;
    if (!data.reload() || (def.hasMemo && !memo.reload())) become(State::Refused);
    fail(std::move(s));
  }

  // The note of a change, durable in the journal. A full journal is emptied first: the
  // changes it holds are flushed to the data file, and a new round of notes begins.
  FileStatus note(const std::string& redo) {
    if (!journal.fits(redo)) {
      if (FileStatus s = flushBoth(); !s.ok()) return s;
      journal.startRound();
    }
    return journal.append(redo);
  }
  FileStatus flushBoth() {
    FileStatus s = data.flush();
    if (s.ok() && def.hasMemo) s = memo.flush();
    return s;
  }
  // Where a change's memo writes go.
  DataFile::MemoWriter memoWriter() {
    return [this](uint64_t offset, std::span<const uint8_t> bytes) {
      return def.hasMemo ? memo.writeAt(offset, bytes) : fileError(file_error::DamagedFile, "NOTE NAMES A MEMO FILE");
    };
  }

  // The key entries, the note of `change`, then `change` itself. When the note cannot be
  // written the entries are put back; when the change fails, so are they, with the note of
  // the inverse change, which the next start carries out should putting the old bytes back
  // have failed too. Should even that fail, or the key index lose its changes, the file
  // takes no more changes in this run, since its key index would list what is not there.
  FileStatus changeKeysAndData(const std::string* removed, const std::string* added, const DataChange& change) {
    if (FileStatus s = markKeysInUse(); !s.ok()) return s;
    if (FileStatus s = keys.change(removed, added); !s.ok()) {
      become(State::Refused);
      return s;
    }
    if (FileStatus s = note(change.redoNote()); !s.ok()) {
      if (!keys.change(added, removed).ok()) become(State::Refused);
      return s;
    }
    FileStatus s = data.apply(change, memoWriter());
    if (!s.ok() && (!note(change.inverse().redoNote()).ok() || !keys.change(added, removed).ok())) become(State::Refused);
    return s;
  }

  // The memo writes around a change of the data file, in the one note: a memo stored
  // first, the data file's writes, then the old memo freed.
  static void surround(DataChange& change, std::vector<DataChange::Write> before, std::vector<DataChange::Write> after) {
    before.insert(before.end(), std::make_move_iterator(change.writes.begin()), std::make_move_iterator(change.writes.end()));
    before.insert(before.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    change.writes = std::move(before);
  }

  // A batch of additions (record_file.h): where the files ended when it began. Its places
  // are the data file's tail from the place after the header's last, so taking it back is
  // a cut of both files, whatever their size.
  struct Batch {
    FileHeader header;
    uint64_t dataLength = 0;
    uint64_t memoLength = 0;
    // The key file may list the batch's records (a commit that failed after they went
    // in): taking the batch back builds it again.
    bool keysListBatch = false;

    // The journal's marks. A change's note begins with a data file header, whose first
    // byte is never this one.
    static constexpr std::string_view kBeginMark{"\xFF" "BEGIN BATCH"};
    static constexpr std::string_view kCommitNote{"\xFF" "COMMIT BATCH"};
    std::string beginNote() const {
      std::string note(kBeginMark);
      note.append(header.bytes().begin(), header.bytes().end());
      for (uint64_t n : {dataLength, memoLength})
        appendLittleEndian(note, n, 8);
      return note;
    }
    static std::optional<Batch> fromNote(std::string_view note) {
      if (!note.starts_with(kBeginMark) || note.size() != kBeginMark.size() + kFixedHeaderLength + 16)
        return std::nullopt;
      const auto* at = reinterpret_cast<const uint8_t*>(note.data() + kBeginMark.size());
      Batch b{FileHeader::fromBytes({at, static_cast<size_t>(kFixedHeaderLength)}), 0, 0, false};
      at += kFixedHeaderLength;
      b.dataLength = get64le(at);
      b.memoLength = get64le(at + 8);
      return b;
    }
  };
  std::optional<Batch> batch;

  // Both files back to where they ended when `b` began, flushed.
  FileStatus undoBatch(const Batch& b) {
    FileStatus s = data.restore(b.header, b.dataLength);
    if (s.ok() && def.hasMemo) s = memo.restore(b.memoLength);
    if (s.ok()) s = data.flush("TAKE BACK THE ADDITIONS");
    if (s.ok() && def.hasMemo) s = memo.flush();
    return s;
  }

  // What a run that did not end normally left noted: a batch begun and never committed
  // is taken back; otherwise the changes noted are made again.
  FileStatus recover(const std::vector<std::string>& notes) {
    if (notes.empty()) return FileStatus::success();
    if (std::optional<Batch> begun = Batch::fromNote(notes.front())) {
      if (notes.size() >= 2 && notes[1] == Batch::kCommitNote) return FileStatus::success();  // flushed before its mark
      return undoBatch(*begun);
    }
    FileStatus s = data.redo(notes, memoWriter());
    if (s.ok() && def.hasMemo) s = memo.flush();
    return s;
  }

  // An addition within a batch: the place and the memo slot at the ends, gathered into
  // large writes. Its key entry waits for the commit (commitBatch()).
  FileStatus addInBatch() {
    uint32_t link = 0;
    if (def.hasMemo && !isBlank(buffer.memo())) {
      if (FileStatus s = memo.appendSlot(data.places() + 1, buffer.memo(), link); !s.ok()) return s;
    }
    uint32_t n = 0;
    if (FileStatus s = data.appendPlace(link, buffer.bytes(), n); !s.ok()) return s;
    positionAt(n);
    return FileStatus::success();
  }

  // At most this many of a batch's entries are put into the key file one by one at its
  // commit, and then only when they are few beside the entries there already. More, and
  // the key file is built anew: that costs less than as many additions in no key order,
  // holds no more memory than BUILD, and leaves the file compact.
  static constexpr uint32_t kBatchEntriesPut = 1024;
  bool fewForKeyFile(uint32_t added) {
    return added <= kBatchEntriesPut && uint64_t{added} * 8 <= keys.entries();
  }
  // The entries of places `first` .. `last` (a batch's, on disk) put into the key file,
  // each refused when another record holds its key value. On a failure those put are
  // taken out again.
  FileStatus putBatchEntries(uint32_t first, uint32_t last) {
    const size_t recordLength = static_cast<size_t>(def.recordLength());
    const auto entryOfPlace = [&](uint32_t n, std::string& e) {
      const uint8_t* place = data.readAhead(n);
      if (!place) return data.readAheadFault();
      const std::span<const uint8_t> record(place + kRecordPrefixLength, recordLength);
      e = (place[0] & kPlaceDeleted) || !keyed(record) ? std::string() : entryOf(record, n);
      return FileStatus::success();
    };
    if (first > last) return FileStatus::success();
    if (FileStatus s = markKeysInUse(); !s.ok()) return s;
    std::string e;
    uint32_t n = first;
    FileStatus s;
    for (; n <= last; ++n) {
      if (s = entryOfPlace(n, e); !s.ok()) break;
      if (e.empty()) continue;
      if (!def.key.allowsDuplicates() && keyValueHeld(keyValueOfEntry(e), n)) {
        s = kDuplicate;
        break;
      }
      if (s = keys.change(nullptr, &e); !s.ok()) {
        batch->keysListBatch = true;  // the key file lost the run's changes
        return s;
      }
    }
    if (s.ok()) return s;
    for (uint32_t m = first; m < n; ++m)
      if (!entryOfPlace(m, e).ok() || (!e.empty() && !keys.change(&e, nullptr).ok())) keysBehind = true;
    return s;
  }

  // BUILD: the key file made anew from the records, repairing the data and memo files
  // as it goes (buildKeys()), then the journal marked clean.
  FileStatus build();
  FileStatus buildKeys();
  // The same with one flush of the new key file, where a build alone makes two (its
  // pages, then its seal): the commit mark comes after it either way.
  FileStatus buildKeysFlushedOnce() {
    keys.setSyncWrites(false);
    FileStatus s = buildKeys();
    keys.setSyncWrites(syncWrites);
    if (s.ok() && syncWrites) s = keys.flush();
    return s;
  }
  std::string consistencyProblems();

  // What the last BUILD repaired and where it kept the originals, one line each.
  std::vector<std::string> notice;
  bool keepsOriginals = true;
  bool changedOutside = false;  // OPEN found the data or memo file not as the last run left it
  bool identityDue = false;  // OPEN read the files through and found them as noted
  bool notesIdentitiesAtEnd = false;  // and close() notes their identities even after no change

  // The files whose identities a clean close notes in the journal (file_checksum.h).
  std::vector<std::filesystem::path> identifiedFiles() const {
    if (def.hasMemo) return {dataPath, memoPath, keyPath};
    return {dataPath, keyPath};
  }
  // Their identity note as they are now, once a change made after it would show. The
  // journal, which is not among them, is where the file system's times are tried.
  std::string settledIdentity() {
    const std::vector<std::filesystem::path> files = identifiedFiles();
    std::string note = identityNote(io, files);
    if (!note.empty()) waitForChangeTimeToMove(io, files, journalPath);
    return note;
  }
  // A start whose files are as the last clean close left them (the same identities) reads
  // none of them through: what the key file noted of them, and its seal, are checked
  // later (checkSome()). The noted state is the header and the checksums (stateNote()).
  bool scheduleLaterChecks(const std::string& noted) {
    const size_t header = data.header().bytes().size();
    if (noted.size() != header + 16) return false;
    auto sumAt = [&](size_t at) {
      uint64_t v = 0;
      for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(noted[at + static_cast<size_t>(i)]);
      return v;
    };
    std::vector<LaterChecks::File> files = {{keyPath, keys.sealedLength(), keys.sealedSum()},
                                            {dataPath, UINT64_MAX, sumAt(header)}};
    if (def.hasMemo) files.push_back({memoPath, UINT64_MAX, sumAt(header + 8)});
    laterChecks.begin(std::move(files));
    return true;
  }
  // Takes the later checks `bytes` further. A file found not as noted (damaged on the disk
  // without a change of identity) has its key file rebuilt at once, keeping the place.
  FileStatus checkFurther(uint64_t bytes) {
    if (!laterChecks.pending() || laterChecks.step(bytes) != LaterChecks::Outcome::Differs)
      return FileStatus::success();
    changedOutside = true;
    FileStatus s = rebuildKeepingPlace();
    changedOutside = false;
    return s;
  }
  // BUILD in the middle of a run, the current place kept.
  FileStatus rebuildKeepingPlace() {
    const Order keptOrder = order;
    const Anchor keptAnchor = anchor;
    const std::string keptEntry = entry;
    const uint32_t keptPlace = placeNumber, keptCurrent = current;
    become(State::Refused);
    keys.close();
    notice.clear();
    if (FileStatus s = build(); !s.ok()) return s;
    keysBehind = false;
    become(State::Ready);
    forgetPeek();
    order = keptOrder;
    anchor = keptAnchor;
    entry = keptEntry;
    placeNumber = keptPlace;
    current = keptCurrent;
    return FileStatus::success();
  }
  // Before a change: the later checks are finished first, so that a new seal never
  // vouches for a file that was not as noted.
  FileStatus finishLaterChecks() { return checkFurther(UINT64_MAX); }
  FileStatus keepOriginal(const std::filesystem::path& file) {
    if (!keepsOriginals) return FileStatus::success();
    std::filesystem::path kept;
    FileStatus s = domira::keepOriginal(io, file, now(), kept);
    if (s.ok()) notice.push_back("THE ORIGINAL " + file.filename().string() + " IS KEPT AS " + kept.filename().string());
    return s;
  }
};

RecordFile::RecordFile(const FileDef& def, std::filesystem::path directory, FileIo* io)
    : impl_(std::make_unique<Impl>(def, std::move(directory), io)) {}
RecordFile::~RecordFile() = default;
const FileDef& RecordFile::def() const { return impl_->def; }
RecordBuffer& RecordFile::buffer() { return impl_->buffer; }
const RecordBuffer& RecordFile::buffer() const { return impl_->buffer; }
std::string RecordFile::diskName() const { return std::string(impl_->def.diskName); }

void RecordFile::useClock(Clock& clock) { impl_->clock = &clock; }

void RecordFile::setSyncWrites(bool on) {
  impl_->syncWrites = on;
  impl_->data.setSyncWrites(on);
  impl_->memo.setSyncWrites(on);
  impl_->keys.setSyncWrites(on);
  impl_->journal.setSyncWrites(on);
}

bool RecordFile::inBatch() const { return impl_->batch.has_value(); }

void RecordFile::beginBatch() {
  Impl& f = *impl_;
  if (FileStatus s = f.finishLaterChecks(); !s.ok()) return void(f.fail(s));
  if (f.state != Impl::State::Ready && f.state != Impl::State::Changing) return void(f.fail(kNotAvailable));
  const bool earlierChanges = f.state == Impl::State::Changing;
  if (FileStatus s = f.markInUse(false); !s.ok()) return void(f.fail(s));
  // The run's earlier changes made durable first, so that taking the batch back never
  // has to reach past its start; their notes are then no longer needed.
  if (earlierChanges) {
    if (FileStatus s = f.flushBoth(); !s.ok()) return void(f.fail(s));
  }
  Impl::Batch batch{f.data.header(), f.data.length(), f.def.hasMemo ? f.memo.length() : 0, {}};
  f.journal.startRound();
  if (FileStatus n = f.journal.append(batch.beginNote()); !n.ok()) return void(f.fail(n));
  f.batch = std::move(batch);
  f.become(Impl::State::Batch);
  f.succeed();
}

void RecordFile::commitBatch() {
  Impl& f = *impl_;
  if (!f.batch) return void(f.fail(kNotAvailable));
  // The records on disk first, then their key entries, and only then the commit mark: a
  // key value the batch gives twice is refused on the way, and the batch is not committed.
  // Until the mark is durable a crash leaves the batch to be taken back by the next start,
  // which builds the key file again whatever it lists.
  FileStatus s = f.data.writeHeldHeader(f.now());
  if (s.ok()) s = f.data.flush();
  if (s.ok() && f.def.hasMemo) s = f.memo.flush();
  const uint32_t first = f.batch->header.highest() + 1, last = f.data.places();
  const bool few = s.ok() && f.fewForKeyFile(last >= first ? last - first + 1 : 0);
  if (s.ok()) s = few ? f.putBatchEntries(first, last) : f.buildKeysFlushedOnce();
  if (s.ok()) f.batch->keysListBatch = true;
  // What the build repaired on the way (it says so in its notice) is made durable too.
  if (s.ok() && !few && !f.notice.empty()) s = f.flushBoth();
  // The commit mark: a note after the begin mark; or, with the key file built anew and
  // agreeing with the files on disk as after BUILD, the journal's clean header, which
  // leaves no batch to take back (one flush less).
  if (s.ok()) s = few ? f.journal.append(Impl::Batch::kCommitNote) : f.journal.markClean(f.settledIdentity());
  if (!s.ok()) return f.failRefusingIfCut(s);
  // Done: whatever follows only keeps the key file in shape, and a failure of it has the
  // next start build the key file again.
  f.journal.startRound();
  f.batch.reset();
  if (!few) {
    f.keysBehind = false;
    f.become(Impl::State::Ready);
    return f.succeed();
  }
  f.become(Impl::State::Changing);
  // Additions in no key order leave the key file's pages part empty, and every start and
  // search after reads through them: past a little more than a build makes, it is made
  // anew, compact.
  if (f.keys.outgrown() && !f.rebuildKeepingPlace().ok()) f.keysBehind = true;
  f.succeed();
}

void RecordFile::abandonBatch() {
  Impl& f = *impl_;
  if (!f.batch) return f.succeed();
  f.forgetPeek();
  f.current = 0;
  // The begin mark noted afresh first, under the journal's in-use header written again:
  // should the commit mark (a note, or the clean header) have reached the disk after all,
  // a crash while the files are cut back still ends with the batch undone.
  f.journal.beginRun();
  FileStatus s = f.journal.append(f.batch->beginNote());
  if (s.ok()) s = f.undoBatch(*f.batch);
  const bool rebuild = f.batch->keysListBatch || !f.keys.isOpen();
  if (!s.ok()) {
    // The begin mark, durable in the journal, has the next start take the batch back.
    f.keysBehind = true;
    f.batch.reset();
    f.become(Impl::State::Refused);
    return void(f.fail(s));
  }
  f.batch.reset();
  f.become(Impl::State::Changing);
  f.journal.startRound();
  if (rebuild) {
    // The key file lists the records taken back (or was lost on the way): made anew.
    if (FileStatus b = f.rebuildKeepingPlace(); !b.ok()) {
      f.keysBehind = true;
      f.become(Impl::State::Refused);
      return void(f.fail(b));
    }
  }
  f.succeed();
}

void RecordFile::open() {
  Impl& f = *impl_;
  f.closeAll();
  DataFile::Findings findings;
  if (FileStatus s = f.data.open(f.dataPath, findings); !s.ok()) return void(f.fail(s));
  bool memoNeedsRepair = false;
  if (f.def.hasMemo) {
    if (FileStatus s = f.memo.open(f.memoPath, memoNeedsRepair); !s.ok()) {
      f.data.close();
      return void(f.fail(s));
    }
  }
  if (isSymbolicLink(f.keyPath)) {
    f.closeAll();
    return void(f.fail(systemError(-ELOOP, "OPEN THE KEY FILE")));
  }
  if (isSymbolicLink(f.journalPath)) {
    f.closeAll();
    return void(f.fail(systemError(-ELOOP, "OPEN THE JOURNAL")));
  }
  ChangeJournal::State journal = ChangeJournal::State::Missing;
  if (FileStatus s = f.journal.open(f.journalPath, journal); !s.ok()) {
    f.closeAll();
    return void(f.fail(s));
  }
  if (journal == ChangeJournal::State::InUse) {
    // The last run did not end normally: the changes it noted are made again (a crash
    // may have torn them or kept them from the disk), or its unfinished batch taken back,
    // and then the journal is marked in use afresh, so that they are not taken up again
    // once the file changes further. Only then are the files judged.
    FileStatus s = f.recover(f.journal.notes());
    if (s.ok() && (!f.data.reload() || (f.def.hasMemo && !f.memo.reload())))
      s = fileError(file_error::DamagedFile, "DATA FILE CANNOT BE READ AGAIN");
    if (s.ok()) s = f.journal.markInUse();
    if (!s.ok()) {
      f.closeAll();
      return void(f.fail(s));
    }
    f.data.judge(findings);
    if (f.def.hasMemo) memoNeedsRepair = f.memo.needsRepair();
  }
  if (!findings.lengthFault.ok()) {
    // What the journal cannot explain: the records are saved by the repair.
    FileStatus refusal = findings.lengthFault;
    refusal.text += " - DOMIRA CHECK --REPAIR MENDS IT";
    f.closeAll();
    return void(f.fail(refusal));
  }
  // From here on the data (and memo) file stay open, so that BUILD can follow error 46.
  // A key file is trusted only after a run that ended normally. Without a journal (files
  // from before journals) its own seal and mark tell: a run breaks the seal before its
  // first change.
  // A start whose files all have the identities the last clean close noted reads none of
  // them through now (scheduleLaterChecks()).
  const bool identityKnown = journal == ChangeJournal::State::Clean && !f.journal.filesIdentity().empty() &&
                             f.journal.filesIdentity() == identityNote(f.io, f.identifiedFiles());
  const bool keysOpen = (journal == ChangeJournal::State::Clean || journal == ChangeJournal::State::Missing) &&
                        f.keys.open(f.keyPath, identityKnown).ok();
  f.changedOutside = false;
  const std::string noted = keysOpen && identityKnown ? f.keys.notedDataState() : std::string();
  const bool trusted = !noted.empty() && f.scheduleLaterChecks(noted);
  if (keysOpen && f.keys.sealed() && !findings.needsRepair && !memoNeedsRepair &&
      f.keys.agreesWith(f.layoutNote, f.headerNote(), trusted ? noted : f.stateNote(), f.changedOutside)) {
    // Read through and found as noted (a copy, a restore, an older journal): the
    // identities are noted at the close, so that the next start need not read them again.
    f.identityDue = !trusted && journal == ChangeJournal::State::Clean;
    f.become(Impl::State::Ready);
    return f.succeed();
  }
  f.laterChecks.cancel();
  f.keys.close();
  f.become(Impl::State::Refused);
  f.fail(kRebuild);
}

void RecordFile::create() {
  Impl& f = *impl_;
  f.closeAll();
  const ClockReading now = f.now();
  const FileHeader header = FileHeader::fresh(f.def, now);
  // The data file comes last: while it is missing the start-up creates all three again,
  // and the flush of the directory that makes its name durable makes theirs durable too.
  if (f.def.hasMemo) {
    if (FileStatus s = f.memo.create(f.memoPath, NameDurable::ByALaterFlush); !s.ok()) return void(f.fail(s));
  }
  // The key file is made clean for the data file about to be written, whose bytes are
  // known already: once the data file appears under its name, whole, the three agree.
  // Any file left from before under a name (a repair makes a file anew) does not agree
  // with it, and has the next start build the key file.
  uint64_t sums[2] = {checksumOfBytes(freshDataImage(f.def, header)), 0};
  if (f.def.hasMemo) sums[1] = checksumOfBytes(MemoFile::freshImage());
  std::string freshState(header.bytes().begin(), header.bytes().end());
  for (uint64_t sum : sums) appendLittleEndian(freshState, sum, 8);
  FileStatus s = f.keys.build(f.keyPath, f.io, 0, nullptr, f.layoutNote, freshState);
  if (s.ok()) s = f.journal.create(f.journalPath, NameDurable::ByALaterFlush);
  if (s.ok()) s = f.data.create(f.dataPath, now);
  if (!s.ok()) {
    f.closeAll();
    return void(f.fail(s));
  }
  f.become(Impl::State::Ready);
  f.succeed();
}

FileStatus RecordFile::Impl::build() {
  if (FileStatus s = buildKeys(); !s.ok()) return s;
  // The data file and the new key file agree, on disk: the journal starts clean.
  if (FileStatus s = data.flush(); !s.ok()) return s;
  if (!journal.isOpen()) {
    if (FileStatus s = journal.create(journalPath); !s.ok()) return s;
  }
  return journal.markClean(settledIdentity());
}

FileStatus RecordFile::Impl::buildKeys() {
  const size_t width = static_cast<size_t>(def.keyLength()) + 4;
  const size_t places = data.places();
  // For each keyed record only its number and the first sixteen bytes of its entry taken
  // as two numbers (24 bytes, where the whole entry is up to 74): sorted by those, most
  // comparisons never leave the array being sorted, and the rest of an entry is made
  // again from its record when needed. The records are read through the file system's
  // view of the data file, so that only this array is the build's own memory.
  struct Item {
    uint64_t lead[2];
    uint32_t number;
  };
  const size_t recordLength = static_cast<size_t>(def.recordLength());
  // The entry of a keyed live record, made again from its place (into `into`); false when
  // the place can no longer be read.
  auto entryOfPlace = [&](uint32_t n, uint8_t* into) {
    const uint8_t* place = data.readAhead(n);
    if (!place) return false;
    writeKeyValueOf(def, std::span<const uint8_t>(place + kRecordPrefixLength, recordLength), into);
    put32be(into + width - 4, n);
    return true;
  };
  std::vector<uint8_t> left(width), right(width);
  const size_t rest = width > 16 ? width - 16 : 0;
  bool unreadable = false;
  auto less = [&](const Item& a, const Item& b) {
    if (a.lead[0] != b.lead[0]) return a.lead[0] < b.lead[0];
    if (a.lead[1] != b.lead[1]) return a.lead[1] < b.lead[1];
    if (!rest) return false;
    if (!entryOfPlace(a.number, left.data()) || !entryOfPlace(b.number, right.data())) {
      unreadable = true;
      return a.number < b.number;
    }
    return std::memcmp(left.data() + 16, right.data() + 16, rest) < 0;
  };
  // Sorted a run at a time: beyond one run, the sorted runs wait in a scratch file beside
  // the data file and are merged as the entries are asked for, so that memory stays flat.
  SortedRuns<Item> items(io, dataPath.parent_path(), places, sortRunLength);
  std::vector<uint32_t> deleted;
  std::vector<std::pair<uint32_t, uint32_t>> memoLinks;  // record, slot
  uint32_t live = 0;
  uint32_t damagedPlaces = 0, neverWrittenPlaces = 0;
  std::vector<uint8_t> entry(width);
  FileStatus scan = data.forEachPlace([&](uint32_t n, const uint8_t* place) {
    // A place of zeros only was never written (a file grown by a power cut or from
    // outside): it holds no record, so it becomes a deleted place, as the repair makes it.
    if (neverWritten(place, def)) {
      ++neverWrittenPlaces;
      return deleted.push_back(n);
    }
    // A live place was written by ADD (0x01), perhaps changed by PUT (0x04); any other
    // status was written by no change.
    if ((place[0] & ~(kPlaceAdded | kPlaceChanged | kPlaceDeleted)) != 0 || place[0] == 0) ++damagedPlaces;
    if (place[0] & kPlaceDeleted) return deleted.push_back(n);
    ++live;
    std::span<const uint8_t> record(place + kRecordPrefixLength, recordLength);
    if (def.hasMemo && get32le(place + 1) != 0) memoLinks.emplace_back(n, get32le(place + 1));
    if (!keyed(record)) return;
    writeKeyValueOf(def, record, entry.data());
    put32be(&entry[width - 4], n);
    Item* slot = items.add(less);
    if (!slot) return;  // the run before could not be written: the build fails below
    Item& item = *slot;
    for (size_t half = 0; half < 2; ++half) {
      uint64_t lead = 0;
      for (size_t b = 8 * half; b < 8 * half + 8; ++b) lead = lead << 8 | (b < width ? entry[b] : 0);
      item.lead[half] = lead;
    }
    item.number = n;
  });
  if (!scan.ok()) return scan;
  if (FileStatus s = items.finish(less); !s.ok()) return s;
  if (unreadable) return data.readAheadFault();
  const size_t count = items.size();
  // The records are read in key order from all over the file: each is fetched a few
  // steps before it is needed, every line of it, as a key value may lie across two.
  constexpr size_t kFetchAhead = 16, kLine = 64;
  const size_t placeLength = kRecordPrefixLength + recordLength;
  FileStatus entryFault = FileStatus::success();
  auto entryAt = [&](size_t i) {
    if (i == 0) items.rewind();
    if (i + kFetchAhead < count) {
      if (const uint8_t* ahead = data.readAhead(items.at(i + kFetchAhead).number)) {
        for (size_t at = 0; at < placeLength; at += kLine) __builtin_prefetch(ahead + at);
        __builtin_prefetch(ahead + placeLength - 1);
      }
    }
    if (!entryOfPlace(items.at(i).number, entry.data())) {
      entryFault = data.readAheadFault();
      std::fill(entry.begin(), entry.end(), 0);
    }
    return std::string_view(reinterpret_cast<const char*>(entry.data()), width);
  };
  if (!def.key.allowsDuplicates()) {
    // Two records of one key value lie side by side with the same lead: only such
    // neighbours are made again from their records and compared whole.
    const size_t keyLength = width - 4;
    auto leadKeyBytesMatch = [&](const Item& a, const Item& b) {
      for (size_t half = 0; half < 2; ++half) {
        const size_t from = 8 * half, upTo = std::min(keyLength, from + 8);
        if (upTo <= from) break;
        const uint64_t mask = ~uint64_t{0} << (8 * (from + 8 - upTo));
        if ((a.lead[half] & mask) != (b.lead[half] & mask)) return false;
      }
      return true;
    };
    // A run that cannot be read back gives zeros, which would look like twins.
    const auto orRunFault = [&](FileStatus s) { return items.failure().ok() ? s : items.failure(); };
    items.rewind();
    for (size_t i = 1; i < count; ++i) {
      const Item& before = items.at(i - 1);
      const Item& here = items.at(i);
      if (!leadKeyBytesMatch(before, here)) continue;
      if (keyLength <= 16) return orRunFault(kDuplicate);
      if (!entryOfPlace(before.number, left.data()) || !entryOfPlace(here.number, right.data()))
        return orRunFault(data.readAheadFault());
      if (std::memcmp(left.data() + 16, right.data() + 16, keyLength - 16) == 0) return orRunFault(kDuplicate);
    }
  }

  const ClockReading time = now();
  // A link to a slot that is not the record's own is dropped (the record reads with a
  // blank memo either way), then every slot no record owns goes on the free chain.
  std::vector<bool> inUse(def.hasMemo ? memo.slots() + 1 : 0, false);
  std::vector<uint32_t> strayLinks;
  for (const auto& [record, slot] : memoLinks) {
    if (slot <= memo.slots() && !inUse[slot] && memo.belongsTo(slot, record)) inUse[slot] = true;
    else strayLinks.push_back(record);
  }
  // Nothing is repaired away: a file the repairs drop bytes of is first kept whole.
  const bool cutData = data.hasUnfinishedTail();
  const bool relink = !data.chainHolds(deleted);
  if (cutData || relink || !strayLinks.empty()) {
    if (FileStatus s = keepOriginal(dataPath); !s.ok()) return s;
    if (cutData) notice.push_back("AN UNFINISHED ADDITION WAS CUT OFF " + std::string(def.diskName));
    if (relink) notice.push_back(counted(deleted.size(), "DELETED RECORD") + " RELINKED IN " + std::string(def.diskName));
    if (!strayLinks.empty())
      notice.push_back(counted(strayLinks.size(), "MEMO") + " OF " + std::string(def.diskName) +
                       (strayLinks.size() == 1 ? " COULD NOT BE READ, SO ITS RECORD NOW HAS NONE"
                                               : " COULD NOT BE READ, SO THEIR RECORDS NOW HAVE NONE"));
  }
  if (def.hasMemo) {
    const bool cutMemo = memo.hasPartSlot();
    const uint32_t unowned = memo.memosNoRecordOwns(inUse);
    if (cutMemo || unowned > 0) {
      if (FileStatus s = keepOriginal(memoPath); !s.ok()) return s;
      if (cutMemo) notice.push_back("A PART MEMO WAS CUT OFF THE END OF " + memoPath.filename().string());
      if (unowned > 0) notice.push_back(counted(unowned, "MEMO") + " THAT NO RECORD OWNS FREED");
    }
  }
  if (neverWrittenPlaces > 0)
    notice.push_back(counted(neverWrittenPlaces, "RECORD PLACE") + " OF " + std::string(def.diskName) +
                     (neverWrittenPlaces == 1 ? " WAS NEVER WRITTEN, NOW A DELETED PLACE" : " WERE NEVER WRITTEN, NOW DELETED PLACES"));
  if (damagedPlaces > 0)
    notice.push_back(counted(damagedPlaces, "RECORD") + " OF " + std::string(def.diskName) +
                     (damagedPlaces == 1 ? " LOOKS" : " LOOK") + " DAMAGED (A STATUS NO CHANGE WRITES)");
  if (FileStatus s = data.repair(deleted, live, time); !s.ok()) return s;
  if (def.hasMemo) {
    if (FileStatus s = data.clearLinks(strayLinks); !s.ok()) return s;
    if (FileStatus s = memo.repair(inUse); !s.ok()) return s;
  }
  const auto entryView = entryAt;
  if (changedOutside) {
    const size_t differ = entriesNotAmong(count, entryView);
    notice.push_back(std::string(def.diskName) + " WAS CHANGED WHILE THE PROGRAM WAS NOT RUNNING: " +
                     counted(differ, "RECORD") + " NOT AS ITS KEY FILE LISTED THEM");
  }
  keysMarked = false;  // a fresh key file, marked clean
  FileStatus built = keys.build(keyPath, io, count, entryView, layoutNote, stateNote());
  // A run that cannot be read back gives zeros out of order, which the key file refuses.
  if (!items.failure().ok()) return items.failure();
  if (!built.ok()) return built;
  return entryFault;
}

void RecordFile::setSortRunLength(size_t entries) { impl_->sortRunLength = entries; }

void RecordFile::build() {
  Impl& f = *impl_;
  if (!f.data.isOpen()) {
    open();
    if (f.status.ok()) return;  // nothing to rebuild: the key file agrees
    if (f.status.code != file_error::RebuildKeys) return;
  }
  if (f.batch) abandonBatch();
  if (f.state != Impl::State::Refused) f.become(Impl::State::Refused);
  f.keys.close();
  f.notice.clear();
  if (FileStatus s = f.build(); !s.ok()) return void(f.fail(s));
  f.keysBehind = false;
  f.become(Impl::State::Ready);
  f.current = 0;
  f.order = Impl::Order::Key;
  f.anchor = Impl::Anchor::Start;
  f.succeed();
}

void RecordFile::noteIdentitiesAtEnd() { impl_->notesIdentitiesAtEnd = true; }

bool RecordFile::checkSome() {
  // About a millisecond of reading: short enough that a key typed meanwhile is not kept waiting.
  constexpr uint64_t kBytesPerStep = 4 << 20;
  Impl& f = *impl_;
  if (FileStatus s = f.checkFurther(kBytesPerStep); !s.ok()) f.fail(s);
  return f.laterChecks.pending();
}

void RecordFile::keepOriginalsBeforeRepair(bool on) { impl_->keepsOriginals = on; }

std::string RecordFile::repairNotice() const {
  std::string text;
  for (const std::string& line : impl_->notice) text += (text.empty() ? "" : ". ") + line;
  return text;
}

void RecordFile::close() {
  Impl& f = *impl_;
  if (f.batch) abandonBatch();
  if (f.markedInUse()) {
    // The run's changes are flushed; the journal is marked clean only when the key file
    // agrees with them, on disk.
    FileStatus s = f.flushBoth();
    if (s.ok() && f.usable() && !f.keysBehind) s = f.keys.markClean(f.stateNote());
    if (s.ok() && f.usable() && !f.keysBehind) f.journal.markClean(f.settledIdentity());
  } else if (f.identityDue && f.notesIdentitiesAtEnd && f.usable() && f.journal.isOpen()) {
    f.journal.markClean(f.settledIdentity());
  }
  f.closeAll();
}

void RecordFile::setToKeyStart() {
  impl_->forgetPeek();
  impl_->order = Impl::Order::Key;
  impl_->anchor = Impl::Anchor::Start;
  impl_->succeed();
}

void RecordFile::setToKeyEnd() {
  impl_->forgetPeek();
  impl_->order = Impl::Order::Key;
  impl_->anchor = Impl::Anchor::End;
  impl_->succeed();
}

void RecordFile::setToKey(uint32_t recordNumber) {
  Impl& f = *impl_;
  f.forgetPeek();
  f.order = Impl::Order::Key;
  f.anchor = Impl::Anchor::Pivot;
  f.entry = keyEntry(f.buffer.keyValue(), recordNumber);
  f.succeed();
}

void RecordFile::setToRecordOrder() {
  impl_->forgetPeek();
  impl_->order = Impl::Order::Record;
  impl_->anchor = Impl::Anchor::Start;
  impl_->succeed();
}

int64_t RecordFile::totalInRecordOrder(FieldRef field) {
  Impl& f = *impl_;
  setToRecordOrder();
  if (!f.usable() || !f.lengthHolds()) return 0;
  const FieldDef& numeric = f.def.fields[field.index];
  const size_t at = kRecordPrefixLength + static_cast<size_t>(f.def.fieldOffset(field.index));
  const size_t width = static_cast<size_t>(numeric.width());
  int64_t total = 0;
  uint32_t last = 0;
  // Straight from the read-ahead: no record is copied until the last one.
  FileStatus scan = f.data.forEachPlace([&](uint32_t n, const uint8_t* place) {
    if (place[0] & kPlaceDeleted) return;
    total += numberOfField(numeric, {place + at, width});
    last = n;
  });
  FileStatus s = last == 0 ? FileStatus::success() : f.readInto(last, true);
  if (s.ok() && last != 0) f.positionAt(last);
  if (s.ok()) s = scan;
  if (s.ok()) f.succeed();
  else f.fail(s);
  return total;
}

void RecordFile::next() { impl_->read(true); }
void RecordFile::previous() { impl_->read(false); }

void RecordFile::skip(int count) {
  Impl& f = *impl_;
  if (!f.usable()) return void(f.fail(kNotAvailable));
  if (!f.lengthHolds()) return;
  f.succeed();
  for (int i = 0; i < std::abs(count); ++i) {
    if (f.look(count > 0) == 0) return void(f.fail(kNotAvailable));
    f.moveToPeek();
  }
}

bool RecordFile::eof() {
  Impl& f = *impl_;
  return !f.usable() || !f.lengthHolds() || (f.look(true) == 0 && f.recordOrderFault().ok());
}

bool RecordFile::bof() {
  Impl& f = *impl_;
  return !f.usable() || !f.lengthHolds() || (f.look(false) == 0 && f.recordOrderFault().ok());
}

void RecordFile::getByKey() {
  Impl& f = *impl_;
  if (!f.usable()) return void(f.fail(kNotAvailable));
  if (!f.lengthHolds()) return;
  if (!f.keyed(f.buffer.bytes())) return void(f.fail(kNotFound));
  const std::string key = f.buffer.keyValue();
  const auto e = f.keys.atOrAfter(keyEntry(key, 0));
  if (!e || e->compare(0, key.size(), key) != 0) return void(f.fail(kNotFound));
  const uint32_t n = recordNumberOfEntry(*e);
  if (FileStatus s = f.readInto(n, false); !s.ok()) return void(f.fail(s == kNotAvailable ? kRebuild : s));
  f.positionAt(n);
  f.succeed();
}

void RecordFile::getByNumber(uint32_t recordNumber) {
  Impl& f = *impl_;
  f.current = 0;
  if (!f.usable()) return void(f.fail(kNotAvailable));
  if (!f.lengthHolds()) return;
  if (recordNumber == 0 || recordNumber > f.data.places()) return void(f.fail(kNotFound));
  if (FileStatus s = f.readInto(recordNumber, false); !s.ok())
    return void(f.fail(s == kNotAvailable ? kNotFound : s));
  f.positionAt(recordNumber);
  f.succeed();
}

// ADD, PUT and DELETE share one order: the change is worked out without writing (the
// memo slot taken, the data file's writes, the memo slot freed), then the key entries
// change, then the change's one note goes into the journal, flushed (the one flush of a
// save, memo or not), and last the writes of both files are made, not flushed. Should
// the writes fail, the key entries are put back.
void RecordFile::add() {
  Impl& f = *impl_;
  if (FileStatus s = f.finishLaterChecks(); !s.ok()) return void(f.fail(s));
  if (!f.usable()) return void(f.fail(kNotAvailable));
  // A batch looks at the file's length once per large write, not at every addition.
  if (!f.batch && !f.lengthHolds()) return;
  if (f.heldByAnother(0)) return void(f.fail(kDuplicate));
  if (f.batch) {
    // A failure leaves the batch to be abandoned, which takes back all of it.
    if (FileStatus s = f.addInBatch(); !s.ok()) return f.failRefusingIfCut(s);
    return f.succeed();
  }
  if (FileStatus s = f.markInUse(); !s.ok()) return void(f.fail(s));
  const uint32_t n = f.data.placeForAddition();
  uint32_t link = 0;
  std::vector<DataChange::Write> memoWrites;
  if (f.def.hasMemo && !isBlank(f.buffer.memo())) {
    MemoFile::Plan plan = f.memo.plan();
    if (FileStatus s = f.memo.planStore(plan, n, f.buffer.memo(), link, memoWrites); !s.ok()) return f.changeFailed(s);
  }
  DataChange change;
  if (FileStatus s = f.data.planAdd(n, link, f.buffer.bytes(), f.now(), change); !s.ok()) return f.changeFailed(s);
  Impl::surround(change, std::move(memoWrites), {});
  const std::string e = f.entryOf(f.buffer.bytes(), n);
  const std::string* added = f.keyed(f.buffer.bytes()) ? &e : nullptr;
  if (FileStatus s = f.changeKeysAndData(nullptr, added, change); !s.ok()) return f.changeFailed(s);
  f.positionAt(n);
  f.succeed();
}

void RecordFile::put() {
  Impl& f = *impl_;
  if (FileStatus s = f.finishLaterChecks(); !s.ok()) return void(f.fail(s));
  Place old;
  if (FileStatus s = f.currentForChange(old); !s.ok()) return void(f.fail(s));
  const uint32_t n = f.current;
  if (f.heldByAnother(n)) return void(f.fail(kDuplicate));
  if (FileStatus s = f.markInUse(); !s.ok()) return void(f.fail(s));

  uint32_t link = old.link;
  std::vector<DataChange::Write> stores, releases;
  MemoFile::Plan plan = f.memo.plan();
  if (f.def.hasMemo) {
    std::string stored;
    if (FileStatus s = f.memo.read(old.link, n, stored); !s.ok()) return void(f.fail(s));
    if (!f.memo.belongsTo(old.link, n)) link = 0;  // a link that is not this record's own
    if (stored != f.buffer.memo()) {
      link = 0;
      if (!isBlank(f.buffer.memo())) {
        if (FileStatus s = f.memo.planStore(plan, n, f.buffer.memo(), link, stores); !s.ok()) return f.changeFailed(s);
      }
    }
  }
  const uint8_t status = static_cast<uint8_t>(old.status | kPlaceChanged);
  DataChange change;
  if (FileStatus s = f.data.planRewrite(n, old, status, link, f.buffer.bytes(), f.now(), change); !s.ok())
    return f.changeFailed(s);
  if (f.def.hasMemo && link != old.link) f.memo.planRelease(plan, old.link, n, releases);
  Impl::surround(change, std::move(stores), std::move(releases));
  const std::string was = f.entryOf(old.record, n);
  const std::string is = f.entryOf(f.buffer.bytes(), n);
  const bool moved = was != is || f.keyed(old.record) != f.keyed(f.buffer.bytes());
  const std::string* removed = moved && f.keyed(old.record) ? &was : nullptr;
  const std::string* added = moved && f.keyed(f.buffer.bytes()) ? &is : nullptr;
  if (FileStatus s = f.changeKeysAndData(removed, added, change); !s.ok()) return f.changeFailed(s);
  f.positionAt(n);
  f.succeed();
}

void RecordFile::remove() {
  Impl& f = *impl_;
  if (FileStatus s = f.finishLaterChecks(); !s.ok()) return void(f.fail(s));
  Place old;
  if (FileStatus s = f.currentForChange(old); !s.ok()) return void(f.fail(s));
  const uint32_t n = f.current;
  if (FileStatus s = f.markInUse(); !s.ok()) return void(f.fail(s));
  f.forgetPeek();
  DataChange change;
  if (FileStatus s = f.data.planRemove(n, old, f.now(), change); !s.ok()) return f.changeFailed(s);
  if (f.def.hasMemo) {
    std::vector<DataChange::Write> releases;
    MemoFile::Plan plan = f.memo.plan();
    f.memo.planRelease(plan, old.link, n, releases);
    Impl::surround(change, {}, std::move(releases));
  }
  const std::string was = f.entryOf(old.record, n);
  if (FileStatus s = f.changeKeysAndData(f.keyed(old.record) ? &was : nullptr, nullptr, change); !s.ok())
    return f.changeFailed(s);
  f.current = 0;
  f.succeed();
}

uint32_t RecordFile::pointer() const { return impl_->current; }

bool RecordFile::duplicate() {
  Impl& f = *impl_;
  return f.usable() && f.heldByAnother(f.current);
}

void RecordFile::clearBlank() { impl_->buffer.clearBlank(); }
void RecordFile::clearLowest() { impl_->buffer.clearLowest(); }
void RecordFile::clearHighest() { impl_->buffer.clearHighest(); }
int RecordFile::errorCode() const { return impl_->status.code; }
const std::string& RecordFile::errorText() const { return impl_->status.text; }
uint32_t RecordFile::records() { return impl_->data.isOpen() ? impl_->data.header().records() : 0; }

std::string RecordFile::Impl::consistencyProblems() {
  std::string problems;
  auto problem = [&](const std::string& p) { problems += p + "\n"; };
  if (!data.isOpen()) return "the file is not open\n";
  const FileHeader& h = data.header();
  if (uint64_t{h.records()} + h.deleted() != h.highest()) problem("counts do not add up to the places");

  std::vector<uint32_t> deletedPlaces;
  std::vector<std::string> expected;
  std::vector<std::pair<uint32_t, uint32_t>> memoLinks;
  uint32_t live = 0;
  const size_t recordLength = static_cast<size_t>(def.recordLength());
  FileStatus scan = data.forEachPlace([&](uint32_t n, const uint8_t* place) {
    if (place[0] & kPlaceDeleted) return deletedPlaces.push_back(n);
    ++live;
    std::span<const uint8_t> record(place + kRecordPrefixLength, recordLength);
    if (keyed(record)) expected.push_back(entryOf(record, n));
    if (def.hasMemo && get32le(place + 1) != 0) memoLinks.emplace_back(n, get32le(place + 1));
  });
  if (!scan.ok()) return "the places cannot be read: " + scan.text + "\n";
  if (live != h.records())
    problem("the header counts " + std::to_string(h.records()) + (h.records() == 1 ? " record" : " records") +
            ", the file holds " + std::to_string(live));
  std::vector<uint32_t> chain;
  for (uint32_t n = h.firstDeleted(); n != 0 && chain.size() <= deletedPlaces.size();) {
    Place p;
    if (!data.read(n, p).ok() || !p.deleted()) {
      problem("the deleted chain names a live or missing place " + std::to_string(n));
      break;
    }
    chain.push_back(n);
    n = p.link;
  }
  std::sort(chain.begin(), chain.end());
  if (chain != deletedPlaces) problem("the deleted chain does not hold exactly the deleted places");

  if (def.hasMemo) {
    std::vector<bool> used(memo.slots() + 1, false);
    for (const auto& [record, slot] : memoLinks) {
      if (!memo.belongsTo(slot, record)) problem("record " + std::to_string(record) + " links to a memo not its own");
      else if (used[slot]) problem("two records share memo slot " + std::to_string(slot));
      else used[slot] = true;
    }
    std::vector<uint32_t> freeSlots;
    if (!memo.freeChain(freeSlots)) problem("the memo free chain is broken");
    for (uint32_t slot : freeSlots)
      if (used[slot]) problem("the memo free chain names slot " + std::to_string(slot) + ", which is in use");
    size_t accounted = freeSlots.size();
    for (size_t i = 1; i < used.size(); ++i) accounted += used[i];
    if (accounted != memo.slots()) problem("memo slots are neither free nor in use");
  }

  if (keys.isOpen()) {
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> indexed;
    for (auto e = keys.first(); e; e = keys.after(*e)) indexed.push_back(*e);
    if (indexed != expected) problem("the key index does not list exactly the keyed records");
  }
  return problems;
}

std::string RecordFile::consistencyProblems() { return impl_->consistencyProblems(); }

}  // namespace domira
