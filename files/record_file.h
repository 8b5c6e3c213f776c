// The record-file services: one engine for all eight keyed data files. A file is its data
// file (the exact on-disk layout of the headers and records), its key file (an ordered
// index) and, for three files, its memo file. Every operation sets an error code and an
// error text (0 and empty on success); no operation throws for a file fault.
//
// Reading follows one current position: SET chooses the order (key or record number) and
// where to start, NEXT and PREVIOUS read from there, GET reads one record directly and
// makes it current.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "data/fields.h"
#include "data/record_buffer.h"
#include "files/file_status.h"

namespace domira {

class FileIo;  // the file system underneath; tests put a fault-injecting one in
class Clock;   // the time of the last change that each data file header records

class RecordFile {
 public:
  // A file of `def` kept in `directory`, through the real file system or the one given.
  RecordFile(const FileDef& def, std::filesystem::path directory, FileIo* io = nullptr);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const FileDef& def() const;
  RecordBuffer& buffer();
  const RecordBuffer& buffer() const;
  std::string diskName() const;  // "ITEMS.DAT"

  // The clock for the time of the last change in the header (the system clock until set).
  void useClock(Clock& clock);
  // Flushing every change to disk before it returns is on unless switched off, which
  // only the benchmarks do.
  void setSyncWrites(bool on);
  // How many key entries a rebuild of the key file sorts in memory at a time; more are
  // sorted in runs through a scratch file. Tests set it small to make many runs.
  void setSortRunLength(size_t entries);

  // Many additions as one transaction (an import), all or nothing:
  //
  //   file.beginBatch();                 // error: not open, or a batch already begun
  //   for (...) { fill buffer(); file.add(); }   // a key value a record holds refused
  //   file.commitBatch();                // flushed: when it succeeds, every record is there
  //   // on any failure before that:
  //   file.abandonBatch();               // every record of the batch taken back
  //
  // beginBatch makes the run's earlier changes durable and notes, flushed, in the journal
  // where the data and memo files end. Within the batch an addition always takes a new
  // place at the end (deleted places are not reused) and a new memo slot: no note, no
  // header, no flush, and the places and slots gather into large writes. The key file is
  // not touched until the commit: the batch's records are counted and read in record
  // order from their first add on, and listed in key order once committed. commitBatch
  // writes the header once, flushes the data and memo files, then puts the batch's key
  // entries into the key file (a few one by one; more, by building it anew from every
  // record, which leaves it compact), refusing a key value given twice within the batch
  // (the commit then fails), and last writes the journal's commit mark (after a build, the
  // journal's clean header). A crash, kill or signal before the commit mark reaches the
  // disk leaves the begin mark alone in the journal, and the next open of the file (the start-up, or any command) cuts both files
  // back to where they ended, puts the header back and builds the key file again: the
  // batch is gone. abandonBatch does the same in this run (the key file built again only
  // when a failed commit had changed it); close() abandons a batch not committed.
  void beginBatch();
  void commitBatch();
  void abandonBatch();
  bool inBatch() const;

  void open();    // error 2, 42, 46, 73, or a run-time stop for a foreign record layout
  void create();  // empty data, key and memo files; leaves the file open
  void build();   // rebuilds the key file from the records; leaves the file open
  void close();   // a normal end: the key file is marked clean
  // An OPEN that found the files as the last clean close left them (by their identities:
  // device, inode, size, modification and change times) leaves reading them through for
  // later. Each call reads a little more; true while some is left. A file found not as
  // the key file noted it has its key file rebuilt there and then (repairNotice() says
  // so), the current place kept. A change finishes the checks first.
  bool checkSome();
  // A run that changed nothing leaves the files as they were, unless told this: then an
  // OPEN that read them through and found them sound has their identities noted in the
  // journal by close(), so that the next OPEN need not read them again.
  void noteIdentitiesAtEnd();
  // What the last BUILD repaired in the data and memo files, how many records or memos
  // it touched, and where it kept each original first; empty when it repaired nothing
  // (or only the key file).
  std::string repairNotice() const;
  // BUILD keeps the original of a data or memo file before it drops any of its bytes,
  // unless the caller has kept them already.
  void keepOriginalsBeforeRepair(bool on);

  // Key order from the start or the end of the key.
  void setToKeyStart();
  void setToKeyEnd();
  // Key order from the buffer's key value and a record number: NEXT reads the first
  // entry at or after that place, PREVIOUS the last entry at or before it.
  void setToKey(uint32_t recordNumber);
  // Record-number order from the first record.
  void setToRecordOrder();

  void next();
  void previous();
  // The sum of a numeric field over every record, in one pass in record order. It ends
  // where a loop of NEXT from setToRecordOrder() would, with the last record in the buffer
  // and current; a place that cannot be read ends it with an error and the sum so far.
  int64_t totalInRecordOrder(FieldRef field);
  void skip(int count);  // negative counts go back
  bool eof();  // no record left for NEXT
  bool bof();  // no record left for PREVIOUS

  void getByKey();  // the record whose key value equals the buffer's (error 35 otherwise)
  void getByNumber(uint32_t recordNumber);  // 0 leaves the file with no current record

  void add();     // writes the buffer as a new record; POINTER gives its number
  void put();     // rewrites the current record from the buffer
  void remove();  // DELETE: removes the current record
  uint32_t pointer() const;  // number of the current record (0 = none)
  // True when another record already holds the buffer's key value in a key that
  // refuses duplicates.
  bool duplicate();

  void clearBlank();
  void clearLowest();
  void clearHighest();

  int errorCode() const;
  const std::string& errorText() const;

  // Number of records stored (live ones), for tests and benchmarks.
  uint32_t records();
  // What is wrong between the data, memo and key files, one line each; empty when they
  // agree (counts, the deleted chain, memo owners and the free chain, the key entries).
  std::string consistencyProblems();

  // A file is in one of five states, and moves only so:
  //   Closed    nothing open.                      -> Ready (open, create), Refused (open: error 46)
  //   Refused   the data and memo files open for BUILD only: the key file cannot be
  //             trusted, or the run can no longer keep it true (a change failed
  //             half-way, the file was cut from outside).         -> Ready (build)
  //   Ready     open, the key file trusted, no change in this run. -> Changing (the first change)
  //   Changing  the journal says "in use" for this run; changes are noted in it.
  //                                                                -> Batch (beginBatch)
  //   Batch     a batch of additions under way.                    -> Changing (commit, abandon),
  //             Ready (a commit that built the key file anew, which leaves it clean)
  // Every state -> Closed (close), and -> Refused on a fault that leaves the key file
  // untrue. Beside the state, a mark that the key file may be behind the data file
  // (a close then leaves the journal in use, so that the next start rebuilds it).
  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The run-time stop for a data file whose record layout is not the declared one:
// the program shows "INVALID RECORD DECLARATION" and cannot go on.
struct InvalidRecordDeclaration : std::runtime_error {
  explicit InvalidRecordDeclaration(const std::string& file)
      : std::runtime_error("INVALID RECORD DECLARATION: " + file) {}
};

}  // namespace domira
