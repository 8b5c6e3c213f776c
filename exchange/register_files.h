// The record files as the commands use them: opened through the engine in the data
// directory, a key file rebuilt when it must be, and closed cleanly at the end.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "files/change_journal.h"
#include "files/record_file.h"
#include "pc/file_io.h"

namespace domira::exchange {

// What the journal of `def`'s file in `directory` says, read without writing anything:
// InUse (or Unreadable) after a run that did not end normally, whose changes the next
// opening makes again.
ChangeJournal::State journalStateOf(const FileDef& def, const std::filesystem::path& directory);
// Why a file cannot be used in a directory that cannot be written, when it needs a write
// first (its run's changes made again, its key file rebuilt); empty when it needs none.
std::string needsWritingText(const FileDef& def, const std::filesystem::path& directory, int openingError);

class CommandFile {
 public:
  enum class Missing { Absent, Create };
  // Whether opening may mend what a run that did not end normally left (its noted changes
  // made again, a batch taken back, the key file rebuilt). Refused, a file that needs it
  // is left as it is and CommandFailed says how to mend it.
  enum class Mending { Allowed, Refused };
  // Opens the file of `def` in `directory`. A missing data file is left absent (present()
  // is false) or created; a key file that must be rebuilt is rebuilt (and said on `err`).
  // In a directory that cannot be written the files are opened for reading only, and a
  // file that would need a write first is refused saying so. Throws CommandFailed for
  // every other fault. `io` is the file system underneath (the
  // real one when null; tests put a recording one in).
  CommandFile(const FileDef& def, const std::filesystem::path& directory, Missing missing, std::FILE* err,
              FileIo* io = nullptr, Mending mending = Mending::Allowed);
  ~CommandFile();
  CommandFile(const CommandFile&) = delete;
  CommandFile& operator=(const CommandFile&) = delete;

  bool present() const { return present_; }
  RecordFile& file() { return file_; }
  // Throws CommandFailed with the file's error text when the last operation failed.
  void check(const char* doing);

 private:
  // The attachments of records deleted just before a crash are dropped before anything
  // can be added (attachment_store.h).
  void forgetDeleted(const std::filesystem::path& directory);

  ReadingFileIo reading_;
  RecordFile file_;
  bool present_ = false;
};

// Calls `each` with the buffer filled, for every live record: first in key order, then
// the records that the key leaves out, in record order.
template <typename Each>
void forEveryRecord(CommandFile& f, Each&& each) {
  if (!f.present()) return;
  RecordFile& file = f.file();
  const KeyDef& key = file.def().key;
  file.setToKeyStart();
  while (!file.eof()) {
    file.next();
    f.check("read");
    each(file.buffer());
  }
  if (key.keepsBlank()) return;
  file.setToRecordOrder();
  while (!file.eof()) {
    file.next();
    f.check("read");
    if (file.buffer().keyIsBlank()) each(file.buffer());
  }
}

}  // namespace domira::exchange
