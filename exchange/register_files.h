// The record files as the commands use them: opened through the engine in the data
// directory, a key file rebuilt when it must be, and closed cleanly at the end.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "files/record_file.h"

namespace domira::exchange {

class CommandFile {
 public:
  enum class Missing { Absent, Create };
  // Whether opening may mend what a run that did not end normally left (its noted changes
  // made again, a batch taken back, the key file rebuilt). Refused, a file that needs it
  // is left as it is and CommandFailed says how to mend it.
  enum class Mending { Allowed, Refused };
  // Opens the file of `def` in `directory`. A missing data file is left absent (present()
  // is false) or created; a key file that must be rebuilt is rebuilt (and said on `err`).
  // Throws CommandFailed for every other fault. `io` is the file system underneath (the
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
