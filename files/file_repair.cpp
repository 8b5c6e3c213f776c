/*
 * Mends the data, memo and key files of a directory between two full checks, and gathers one line
 * for what was done or why a repair stopped. A FileRepairer handles one file and its siblings: it
 * first keeps copies of the originals, then lets the journal's changes be made again, then mends
 * layout, records and memo file in that order, and last has RecordFile rebuild what is derived
 * from the records. Early steps patch bytes through RawFile, while creating and rebuilding go
 * through RecordFile. Each step relies on the ones before it, so a failed step ends the work on
 * that file, and copies that prove unneeded are removed at the end.
 */
#include "files/file_repair.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/layouts.h"
#include "files/change_journal.h"
#include "files/data_file.h"
#include "files/kept_original.h"
#include "files/memo_file.h"
#include "files/record_file.h"
#include "files/write_whole.h"
#include "pc/file_handle.h"

namespace domira {

namespace {
std::string number(uint64_t n) { return std::to_string(n); }

// "record 2" or "records 2, 5, 9".
std::string recordList(const std::vector<uint32_t>& records) {
  // Names at most ten records: a list of 13 gives ten numbers and "and 3 more". Callers pass a
  // list that is not empty, as an empty one would leave "records " with nothing after it.
  constexpr size_t kNamed = 10;
  std::string s = records.size() == 1 ? "record " : "records ";
  for (size_t i = 0; i < records.size() && i < kNamed; ++i) s += (i ? ", " : "") + number(records[i]);
  if (records.size() > kNamed) s += " and " + number(records.size() - kNamed) + " more";
  return s;
}

// The writes of a repair to one file, straight to its bytes.
class RawFile {
 public:
  RawFile(FileIo& io, const std::filesystem::path& path) : io_(io) {
    int error = 0;
    file_ = openFile(io, path, OpenMode::Existing, error);
    if (error < 0) status_ = systemError(error, "OPEN " + path.filename().string());
  }

  bool ok() const { return status_.ok(); }
  const FileStatus& status() const { return status_; }
  // Gives back `count` bytes even on failure, zero where nothing was read, so that a caller can
  // index the result before it asks for the status. A read that comes back short counts as an I/O
  // error, as callers need the whole piece.
  std::vector<uint8_t> read(size_t count, uint64_t offset) {
    std::vector<uint8_t> bytes(count);
    if (!ok()) return bytes;
    const long got = io_.read(file_.fd(), bytes.data(), count, offset);
    if (got < static_cast<long>(count)) status_ = systemError(got < 0 ? static_cast<int>(got) : -EIO, "READ");
    return bytes;
  }
  void write(std::span<const uint8_t> bytes, uint64_t offset) {
    if (ok()) status_ = writeWhole(io_, file_.fd(), bytes.data(), bytes.size(), offset, "WRITE");
  }
  void truncate(uint64_t length) {
    if (!ok()) return;
    if (const int r = io_.truncate(file_.fd(), length); r < 0) status_ = systemError(r, "SHORTEN");
  }
  // Every write on disk before the next step.
  bool finish() {
    // An earlier error skips the flush and is the one reported.
    if (ok()) {
      if (const int r = io_.sync(file_.fd()); r < 0) status_ = systemError(r, "FLUSH");
    }
    return ok();
  }

 private:
  FileIo& io_;
  FileHandle file_;
  // The first error stays: after it no read, write, truncation or flush reaches the file. A repair
  // step can therefore run straight through and ask once, at finish(), whether all of it worked.
  FileStatus status_;
};

// Serves one file for one call of run(), as the lists of copies and lines are not emptied
// afterwards.
class FileRepairer {
 public:
  FileRepairer(const FileDef& def, const std::filesystem::path& directory, Clock& clock, FileIo& io,
               std::vector<std::string>& done)
      : def_(def),
        directory_(directory),
        clock_(clock),
        io_(io),
        done_(done),
        now_(clock.now()),
        dataName_(def.diskName),
        memoName_(siblingName(def, ".MEM")),
        keyName_(siblingName(def, ".K01")),
        dataPath_(directory / dataName_),
        memoPath_(directory / memoName_),
        journalPath_(directory / siblingName(def, ".JNL")) {}

  bool keysBuilt() const { return keysBuilt_; }
  const std::string& keyName() const { return keyName_; }

  // Every way out but that of a file not made yet goes through finish(), which hands over the
  // lines and settles the copies.
  void run(const FileCheck& first) {
    const FileFindings& found = first.findings;
    if (!found.unusable.empty()) {
      say(dataName_ + ": left as it is, with the files beside it, as the program cannot open it");
      return finish();
    }
    if (found.dataMissing) {
      if (first.problems == 0) return;  // not made yet: the start-up makes it
      // A memo file without its data file: the start-up would make both anew over it.
      if (keep(memoPath_) && makeAnew()) say(dataName_ + ": made anew, empty, as it was missing");
      return finish();
    }
    // All copies are made before the first change. If one cannot be made, the repair of this file
    // ends with nothing altered, and finish() removes the copies already taken because they still
    // equal their originals.
    for (const auto& file : {dataPath_, memoPath_, journalPath_})
      if ((file == dataPath_ || std::filesystem::exists(file)) && !keep(file)) return finish();
    // Each step reads the file again, as the one before may have changed what it finds.
    const auto findings = [&] { return checkFile(def_, directory_).findings; };
    // The && makes each check run only after the step before it succeeded, so its findings are
    // those of the file as that step left it. The layout comes before the records because record
    // places are found by their number within the counted length.
    if (redoUnfinishedChange() && fixLayout(findings()) && fixRecords(findings()) && fixMemoFile(findings()))
      build(checkFile(def_, directory_));
    finish();
  }

 private:
  void say(std::string line) { lines_.push_back(std::move(line)); }
  bool failed(const std::string& file, const FileStatus& s) {
    say(file + ": the repair stopped: " + s.text);
    return false;
  }

  // Notes the pair in kept_ so that finish() can compare the two later. A false result must stop
  // the caller from changing the original.
  bool keep(const std::filesystem::path& original) {
    std::filesystem::path kept;
    if (FileStatus s = keepOriginal(io_, original, now_, kept); !s.ok()) {
      say(original.filename().string() + ": left as it is, as no copy of it can be kept: " + s.text);
      return false;
    }
    kept_.emplace_back(original, kept);
    return true;
  }

  // Copies of files that did not change are dropped; the others are named.
  // A clean journal holds nothing to take up again: one that was clean and is clean still
  // (with the files' new identities, change_journal.h) lost nothing.
  bool bothCleanJournals(const std::filesystem::path& original, const std::filesystem::path& kept) {
    if (original != journalPath_) return false;
    for (const auto& file : {original, kept}) {
      ChangeJournal journal(io_);
      ChangeJournal::State state;
      // A journal in use or one that cannot be opened, on either side, means the copy stays.
      if (!journal.open(file, state).ok() || state != ChangeJournal::State::Clean) return false;
    }
    return true;
  }

  void finish() {
    std::vector<std::string> keptLines;
    for (const auto& [original, kept] : kept_) {
      // The copy also stays when the original no longer exists. Failing to remove an unneeded copy
      // is ignored, as it does not affect the repair.
      if (std::filesystem::exists(original) && (sameBytes(io_, original, kept) || bothCleanJournals(original, kept))) {
        std::error_code ec;
        std::filesystem::remove(kept, ec);
      } else {
        keptLines.push_back(original.filename().string() + ": the original is kept as " + kept.filename().string());
      }
    }
    done_.insert(done_.end(), keptLines.begin(), keptLines.end());
    done_.insert(done_.end(), lines_.begin(), lines_.end());
  }

  // Each call replaces the RecordFile of an earlier step, so a reference from a previous call must
  // not be used after it.
  RecordFile& recordFile() {
    file_ = std::make_unique<RecordFile>(def_, directory_, &io_);
    file_->useClock(clock_);
    file_->keepOriginalsBeforeRepair(false);  // kept here already, before the first step
    return *file_;
  }

  bool makeAnew() {
    RecordFile& f = recordFile();
    f.create();
    const bool made = f.errorCode() == file_error::None;
    if (!made) failed(dataName_, {f.errorCode(), f.errorText()});
    f.close();
    return made;
  }

  // What the start-up does first: the changes a run that did not end normally noted in
  // the journal are made again. The journal is then in use afresh, so that they are not
  // taken up again once the repair has changed the file; BUILD below marks it clean.
  bool redoUnfinishedChange() {
    // A failed open does not stop the repair, since the damage behind it may be what the next
    // steps mend. build() opens the file again and reports an error that is still there.
    RecordFile& f = recordFile();
    try {
      f.open();
    } catch (const InvalidRecordDeclaration&) {
    }
    f.close();
    // No RecordFile is left over the file while the next steps change its bytes through RawFile.
    file_.reset();
    return true;
  }

  // The header's key definition and the file's length.
  bool fixLayout(const FileFindings& found) {
    if (!found.unusable.empty()) return false;
    const std::vector<uint8_t> fields = fieldDefinitionsOf(def_);
    const size_t stored = def_.storedRecordLength();
    const uint32_t counted = found.countedPlaces, whole = found.wholePlaces;
    // Bytes beyond the counted places. With places of 100 bytes, 10 counted, 12 whole and 30 bytes
    // after them this is 2 * 100 + 30 = 230, which is too long; with 10 whole and 40 bytes after
    // them it is 40 and is left to build(). The test of whole against counted keeps the unsigned
    // subtraction from wrapping.
    const uint64_t extra = whole >= counted ? uint64_t{whole - counted} * stored + found.bytesAfterPlaces : 0;
    const bool cutShort = whole < counted;
    const bool tooLong = extra > stored;  // more than an unfinished addition, which BUILD cuts
    if (!found.keyDefinitionDiffers && !found.headerNamesDiffer && !cutShort && !tooLong) return true;
    RawFile data(io_, dataPath_);
    if (found.headerNamesDiffer) {
      // Only the parts listed in kFixedHeaderParts are taken from this fresh header. The record
      // counts in the file's own header must survive, as a fresh one knows nothing of the records.
      const FileHeader own = FileHeader::fresh(def_, clock_.now());
      for (const FixedHeaderPart& part : kFixedHeaderParts)
        data.write(std::span(own.bytes()).subspan(part.offset, part.width), part.offset);
      say(dataName_ + ": the header's names, attributes and memo sizes written again as this file's");
    }
    if (found.keyDefinitionDiffers) {
      // The key definition follows the fixed header and the field definitions, so the length of
      // the latter gives its place.
      data.write(keyDefinitionOf(def_), kFixedHeaderLength + fields.size());
      say(dataName_ + ": the key definition written again as that of " + std::string(def_.key.name));
    }
    if (cutShort || tooLong) {
      // Read back after the header parts were written, so that writing the whole header below does
      // not undo them.
      FileHeader header = FileHeader::fromBytes(data.read(kFixedHeaderLength, 0));
      // The whole places on disk decide in both cases. With 10 counted and 7 whole, the count
      // drops to 7 and places 8 to 10 are gone; with 10 counted and 12 whole, it rises to 12 and
      // only the bytes after place 12 are cut.
      header.setHighest(whole);
      header.stampChange(clock_.now());
      data.truncate(def_.firstRecordOffset() + uint64_t{whole} * stored);
      data.write(header.bytes(), 0);
      if (cutShort)
        say(dataName_ + ": cut short: the " + number(whole) + " whole record places kept, " +
            (counted == whole + 1 ? "place " + number(counted) : "places " + number(whole + 1) + " to " + number(counted)) +
            " dropped" +
            (found.bytesAfterPlaces
                 ? " (" + number(found.bytesAfterPlaces) + " bytes of place " + number(whole + 1) + " were there)"
                 : ""));
      else
        say(dataName_ + ": all " + number(whole) + " whole record places counted (the header counted " +
            number(counted) + ")" +
            (found.bytesAfterPlaces ? ", the " + number(found.bytesAfterPlaces) + " bytes after them dropped" : ""));
    }
    return data.finish() || failed(dataName_, data.status());
  }

  // Live records with a foreign status or unreadable fields, and keys held twice.
  bool fixRecords(const FileFindings& found) {
    if (!found.unusable.empty()) return false;
    if (found.unsoundPlaces.empty() && found.duplicates.empty()) return true;
    RawFile data(io_, dataPath_);
    const size_t stored = def_.storedRecordLength();
    // Record numbers start at 1, so record 1 lies at the first record offset. The product is
    // widened to 64 bits before it can overflow.
    const auto offsetOf = [&](uint32_t n) { return def_.firstRecordOffset() + uint64_t{n - 1} * stored; };
    constexpr size_t kNamed = 10;
    size_t named = 0;
    for (uint32_t n : found.unsoundPlaces) {
      std::vector<uint8_t> place = data.read(stored, offsetOf(n));
      std::string what;
      if (neverWritten(place.data(), def_)) {
        // Nothing to save: it joins the deleted places, which BUILD chains.
        place[0] = kPlaceDeleted;
        what = "never written, made a deleted place";
      } else if (!soundStatus(place[0])) {
        // Keeps the changed bit and drops the other foreign bits: 0x26 becomes 0x01 | 0x04 = 0x05.
        place[0] = static_cast<uint8_t>(kPlaceAdded | (place[0] & kPlaceChanged));
        what = "its status set to that of a live record";
      }
      for (int field : unreadableFields(def_, place.data() + kRecordPrefixLength)) {
        const FieldDef& fd = def_.fields[field];
        // Zeroes only the bytes of the unreadable field; the other fields of the record keep their
        // values.
        std::fill_n(place.begin() + kRecordPrefixLength + def_.fieldOffset(field), fd.width(), 0);
        what += (what.empty() ? "" : ", ") + std::string(fd.name) + " set to 0 as it could not be read";
      }
      data.write(place, offsetOf(n));
      // The first ten records get a line each and the rest are only counted, so 13 mended records
      // give ten lines and "3 more".
      if (named++ < kNamed) say(dataName_ + " record " + number(n) + ": " + what);
    }
    if (named > kNamed) say(dataName_ + ": " + number(named - kNamed) + " more records mended alike");
    for (uint32_t n : found.duplicates) {
      // Marked deleted only: BUILD puts the place on the deleted chain.
      std::vector<uint8_t> status = data.read(1, offsetOf(n));
      // Sets one bit in the status as it now stands on disk, so 0x05 becomes 0x15 and a status
      // mended in the loop above is not lost. The record's fields are left as they are.
      status[0] |= kPlaceDeleted;
      data.write(status, offsetOf(n));
    }
    if (!found.duplicates.empty())
      say(dataName_ + ": " + recordList(found.duplicates) + " deleted, as an earlier record holds the same " +
          std::string(def_.key.name) + ", which refuses duplicates");
    return data.finish() || failed(dataName_, data.status());
  }

  bool fixMemoFile(const FileFindings& found) {
    if (!def_.hasMemo || (!found.memoMissing && !found.memoForeign)) return true;
    // Made before the check that build() receives, so that memo links left without their slots are
    // among its findings.
    MemoFile memo(io_);
    if (FileStatus s = memo.create(memoPath_); !s.ok()) return failed(memoName_, s);
    say(memoName_ + ": made anew, empty, as it was " + (found.memoMissing ? "missing" : "not a memo file of this program"));
    return true;
  }

  // `check` was taken before the open below, which may itself change the files, so the lines about
  // what was mended come from it. The record count is taken after the rebuild.
  void build(const FileCheck& check) {
    const FileFindings& found = check.findings;
    RecordFile& f = recordFile();
    try {
      f.open();
    } catch (const InvalidRecordDeclaration&) {
      return void(say(dataName_ + ": left as it is, with the files beside it, as the program cannot open it"));
    }
    // A call for new keys is no failure here, as build() makes them. Any other error skips the
    // rebuild, and the test below catches it as well as an error of build() itself.
    if (f.errorCode() == file_error::None || f.errorCode() == file_error::RebuildKeys) f.build();
    if (f.errorCode() != file_error::None) return void(failed(dataName_, {f.errorCode(), f.errorText()}));
    const uint32_t records = f.records();
    f.close();
    if (found.unfinishedAddition) {
      // As many bytes as the check counted: a whole place and a part one alike.
      const uint64_t extra =
          uint64_t{found.wholePlaces - found.countedPlaces} * def_.storedRecordLength() + found.bytesAfterPlaces;
      say(dataName_ + ": the " + number(extra) + " bytes of an addition that never finished dropped");
    }
    if (found.chainBroken) say(dataName_ + ": the deleted chain made again from the places marked deleted");
    if (found.countsWrong || found.wholePlaces < found.countedPlaces)
      say(dataName_ + ": the header's counts set to the " + number(records) + " records it holds");
    if (!found.strayMemoLinks.empty())
      say(dataName_ + ": the memo links of " + recordList(found.strayMemoLinks) +
          " cleared, as they named slots not their own");
    if (found.memoNeedsBuild) say(memoName_ + ": the free chain made again from the slots no record owns");
    // Reached only after a rebuild without error, so repairDirectory() names no key file that was
    // not built.
    keysBuilt_ = true;
  }

  const FileDef& def_;
  const std::filesystem::path directory_;
  Clock& clock_;
  FileIo& io_;
  std::vector<std::string>& done_;
  const ClockReading now_;  // one time stamp for every original kept
  const std::string dataName_, memoName_, keyName_;
  // Members are initialized in the order they are declared, so the directory and the names must
  // stay above the paths made from them.
  const std::filesystem::path dataPath_, memoPath_, journalPath_;
  std::unique_ptr<RecordFile> file_;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> kept_;  // original, copy
  std::vector<std::string> lines_;
  bool keysBuilt_ = false;
};
}  // namespace

// A file whose repair stops does not hold up the others: its lines join the shared list and the
// loop goes on. What could not be mended shows in the second check.
DirectoryRepair repairDirectory(const std::filesystem::path& directory, Clock& clock, FileIo* io) {
  RealFileIo realIo;
  FileIo& files = io ? *io : realIo;
  DirectoryRepair result;
  result.before = checkDirectory(directory);
  std::string keyFiles;
  for (const FileCheck& check : result.before.files) {
    FileRepairer repairer(*check.def, directory, clock, files, result.done);
    repairer.run(check);
    if (repairer.keysBuilt()) keyFiles += (keyFiles.empty() ? "" : ", ") + repairer.keyName();
  }
  if (!keyFiles.empty()) result.done.push_back("built anew from the records: " + keyFiles);
  result.after = checkDirectory(directory);
  return result;
}

}  // namespace domira
