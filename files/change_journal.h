// The change journal of a record file (ITEMS.JNL): the note of each change to the data
// file (DataChange::redoNote), kept durably before the change is written. A save costs
// one flush, of its note; the data file is written after it and flushed only when the
// journal is full and at a normal end, since a crash before that is mended from the notes.
// The journal also says whether a run is changing the file: while it is "in use", the
// key file may be behind and is never trusted at the next start.
//
// Layout: a 64-byte header at offset 0 (the signature "DJ", a version byte, the state
// byte, the run's 8-byte number, when clean the 16-byte identity note of the data, memo
// and key files as the clean close left them (zeros when none: file_checksum.h), zeros,
// and in its last 4 bytes a checksum of all before them) and from offset 512 the
// notes of one round, one after another. A note is its run and round numbers (8 and 4
// bytes), its sequence number in the round (4 bytes, from 1), its length (4 bytes), its
// bytes and a 4-byte checksum of all before it. When the journal is full, the data file is
// flushed and a new round starts at offset 512 again. The notes read back are those of
// the header's run and the first note's round, in sequence, up to the first that does not
// check: a note torn by a power cut was never acted on, and what lies after it is older.
//
// The file is written full of zeros when made, so that writing a note never changes its
// size and its flush is that of the bytes alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_status.h"
#include "files/write_whole.h"
#include "pc/file_handle.h"
#include "pc/file_io.h"

namespace domira {

class ChangeJournal {
 public:
  enum class State {
    Missing,     // no journal: a file from before journals, or one taken away
    Clean,       // the last run ended normally, or nothing has changed since the last BUILD
    InUse,       // a run was changing the file and did not end normally
    Unreadable,  // a header that does not check: it was being written when the run ended
  };

  explicit ChangeJournal(FileIo& io) : io_(io) {}
  ~ChangeJournal();
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  // Off only for benchmarks: notes are then not flushed.
  void setSyncWrites(bool on) { syncWrites_ = on; }

  // A fresh, clean journal, flushed; left open.
  FileStatus create(const std::filesystem::path& path, NameDurable name = NameDurable::Now);
  // Opens the journal and reads its state (Missing leaves it closed).
  FileStatus open(const std::filesystem::path& path, State& state);
  void close();
  bool isOpen() const { return file_.isOpen(); }

  // The notes of the run the header names, in order (for the start after a crash).
  std::vector<std::string> notes();

  // A new run changes the file: the header says so, with a new run number, in the same
  // write as the run's first note (one flush for both). Notes of earlier runs are no
  // longer read back.
  void beginRun();
  // The same, written and flushed at once.
  FileStatus markInUse();
  // The run ended normally (the data file is flushed and the key file agrees): the header
  // says so, flushed, with the identity note of the files as they now are (or none). Were
  // it lost, the next start would take up this run's notes again over a file that a later
  // run may have changed since.
  FileStatus markClean(std::string_view filesIdentity = {});
  // The identity note the clean header read by open() holds; empty when none.
  const std::string& filesIdentity() const { return filesIdentity_; }

  // True when `note` fits after the notes of this round; else the data file must be
  // flushed and startRound() called.
  bool fits(std::string_view note) const;
  void startRound();
  // Writes `note` after the others (with the run's header before the first) and flushes
  // it. A failed append leaves its place, and the header, for the next one.
  FileStatus append(std::string_view note);

  static constexpr uint64_t kCapacity = 64 << 10;

 private:
  void headerBytes(uint8_t state, uint8_t* into) const;
  FileStatus writeAll(const void* bytes, size_t count, uint64_t offset, const char* doing);

  FileIo& io_;
  FileHandle file_;
  bool syncWrites_ = true;
  uint64_t run_ = 0;
  uint32_t round_ = 0;
  uint32_t sequence_ = 0;  // of the last note written in this round
  uint64_t end_ = 0;       // where the next note goes
  bool headerDue_ = false;  // the run's header goes out with the next note
  std::string filesIdentity_;  // of the clean header on disk
};

}  // namespace domira
