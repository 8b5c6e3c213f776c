// The attachments of the records of the home inventory, the valuables and the papers:
// photos of the things and scans of their receipts, kept in the data directory beside the
// registers and never inside their data or memo files.
//
// On disk:
//  - ATTACHED/, a folder of the stored files, each a copy of the file attached (never a
//    link to it), named by the SHA-256 of its bytes and its kind's extension
//    ("ATTACHED/3a7f...e1.jpg"): the same photo on two records is stored once.
//  - ITEMS.ATT, VALUABLE.ATT, PAPERS.ATT, the index of each register: one line per
//    attachment naming the record by its place in the data file (its record number,
//    RecordFile::pointer()), which a change of its key fields leaves as it is, so a record
//    keeps its attachments when it moves in the key.
//
// Every change writes the index anew beside it, flushes it and puts it in place by a
// rename, so that a crash leaves the old index or the new one, never a mix. A stored file
// is written, flushed and renamed into place before the index that names it. A record's
// deletion is made durable by the data file's journal first and the index changed after
// it; an entry naming a place that is no longer a live record is void, and is dropped
// whenever the register is opened (forgetDeletedRecords), so a delete is whole after a
// crash between the two. A stored file that no index names (a detached photo, or one
// whose attach was cut off) is removed by sweep() at a clean end, when no record can
// refer to it any more.
//
// Reading, for the screens, the commands and the claim report:
//
//   AttachmentStore store(dataDirectory);
//   for (const Attachment& a : store.of(FileId::Items, itemsFile.pointer())) {
//     a.name;   // "receipt.pdf", the name of the file as attached
//     a.kind;   // AttachmentKind::Pdf (kindName(): "PDF")
//     a.size;   // bytes
//     a.added;  // the date and time it was attached
//     std::vector<uint8_t> bytes;
//     FileStatus s = store.readBytes(a, bytes);  // or open store.bytesPath(a) for reading
//   }
//
// The index is read once, at the first use of the register, and kept while the store
// lives; the directory lock keeps any other process from changing it meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_kinds.h"
#include "data/fields.h"
#include "files/file_status.h"
#include "pc/clock.h"
#include "pc/file_io.h"

namespace domira {

class RecordFile;

struct Attachment {
  uint32_t place = 0;   // the record's number in its data file
  std::string name;     // the attached file's own name, without its folder
  AttachmentKind kind = AttachmentKind::Jpeg;
  uint64_t size = 0;    // bytes
  ClockReading added{};  // when it was attached, to the second
  std::string sha256;   // 64 small hex digits: the stored file's name without extension
  bool operator==(const Attachment& o) const {
    return place == o.place && name == o.name && kind == o.kind && size == o.size && sha256 == o.sha256 &&
           added.date == o.added.date && added.hundredths == o.added.hundredths;
  }
};

// The date added as YYYY-MM-DD, for the lists and for scripts.
std::string addedDate(const Attachment& a);

// The registers whose records take attachments.
bool takesAttachments(FileId file);
// "ITEMS.ATT", the index file of a register that takes attachments.
std::string attachmentIndexName(FileId file);
inline constexpr std::string_view kAttachmentFolder = "ATTACHED";

class AttachmentStore {
 public:
  // The store of the data directory, through the real file system or the one given; the
  // clock dates each attachment (the system clock when none is given).
  explicit AttachmentStore(std::filesystem::path dataDirectory, FileIo* io = nullptr, Clock* clock = nullptr);
  ~AttachmentStore();
  AttachmentStore(const AttachmentStore&) = delete;
  AttachmentStore& operator=(const AttachmentStore&) = delete;

  const std::filesystem::path& dataDirectory() const { return directory_; }

  // ---- Reading ----
  // The attachments of record `place` of `file`, in the order they were attached; none
  // when the index cannot be read (indexStatus says why).
  std::vector<Attachment> of(FileId file, uint32_t place);
  // Every attachment of the register, by place, then in the order attached.
  std::vector<Attachment> all(FileId file);
  // Why the register's index could not be read; success when it was (or is absent).
  FileStatus indexStatus(FileId file);
  // The stored file that holds the attachment's bytes, to be opened for reading only.
  std::filesystem::path bytesPath(const Attachment& a) const;
  // All of the attachment's bytes.
  FileStatus readBytes(const Attachment& a, std::vector<uint8_t>& bytes) const;

  // ---- Changing ----
  // Copies `source` into the store and names it in the index for record `place`. A file of
  // a kind not taken, larger than the limit or whose content is not what its name says is
  // refused with file_error::DamagedFile and a text that says why. A second file of the same name on the same record gets "-2",
  // "-3", ... before its extension; the same bytes under the same name are not added again.
  FileStatus attach(FileId file, uint32_t place, const std::filesystem::path& source, Attachment* added = nullptr);
  // Why `source` cannot be attached (a missing file, a kind not taken, a size past the
  // limit, content that is not what its name says), or success: what attach checks first.
  static FileStatus checkSource(const std::filesystem::path& source, FileIo* io = nullptr);
  // Takes the attachment named `name` off record `place` (its stored file stays until
  // sweep()). RecordNotFound when the record has none of that name.
  FileStatus detach(FileId file, uint32_t place, std::string_view name);
  // Record `place` was deleted: its attachments leave the index.
  FileStatus recordRemoved(FileId file, uint32_t place);
  // Drops the entries of every place that `isLive` says is not a live record.
  FileStatus dropEntries(FileId file, const std::function<bool(uint32_t)>& isLive);
  // Removes every stored file that no index names, and what an attach cut off left behind.
  // Only at a clean end: no record can then refer to them.
  FileStatus sweep();

  // The stored files in the folder, by name (for check and backup).
  std::vector<std::filesystem::path> storedFiles() const;

  // Off only for benchmarks: nothing is then flushed.
  void setSyncWrites(bool on) { syncWrites_ = on; }

 private:
  struct Index;
  Index& index(FileId file);
  FileStatus writeIndex(FileId file, std::vector<Attachment> entries);
  FileStatus store(const std::filesystem::path& source, Attachment& a);
  FileStatus flushed(int fd, const std::string& doing);

  std::filesystem::path directory_;
  std::unique_ptr<FileIo> ownIo_;
  FileIo& io_;
  std::unique_ptr<Clock> ownClock_;
  Clock& clock_;
  bool syncWrites_ = true;
  std::map<FileId, std::unique_ptr<Index>> indexes_;
};

// Drops the attachments of records deleted since the index was last written (a crash
// between a record's deletion and its index change). Run when a register is opened and
// before anything is added to it; leaves `file` with no current record.
FileStatus forgetDeletedRecords(AttachmentStore& store, RecordFile& file);

// The SHA-256 of a file's bytes in small hex digits, read in pieces; empty when the file
// cannot be read.
std::string sha256OfFile(const std::filesystem::path& path, FileIo* io = nullptr);

// The SHA-256 of bytes given piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  void update(const void* bytes, size_t count);
  std::string hex();  // once, at the end

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What a backup holds of the attachments, as names relative to the data directory: the
// indexes present and the stored files they name ("ITEMS.ATT", "ATTACHED/3a7f...e1.jpg").
std::vector<std::string> attachmentBackupNames(const std::filesystem::path& dataDirectory);
// True for a name that attachmentBackupNames could give.
bool isAttachmentBackupName(std::string_view name);
// The SHA-256 a stored file's name says its bytes have; empty for any other name.
std::string hashOfStoredName(std::string_view name);

// The index file's text for these entries, and the entries read back from one: for the
// store itself, for check and for restore.
std::string indexText(const std::vector<Attachment>& entries);
// False when the text is not a whole index (a damaged file); `entries` then holds the
// lines that could be read.
bool parseIndex(std::string_view text, std::vector<Attachment>& entries);

}  // namespace domira
