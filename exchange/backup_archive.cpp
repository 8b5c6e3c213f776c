#include "exchange/backup_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "context/program_files.h"
#include "data/layouts.h"
#include "attachments/attachment_store.h"
#include "exchange/failure.h"
#include "exchange/output_file.h"
#include "files/data_file.h"
#include "files/file_check.h"
#include "files/own_files.h"
#include "files/record_file.h"
#include "files/restore_stage.h"
#include "pc/file_handle.h"
#include "pc/file_io.h"
#include "reports/household.h"

namespace domira::exchange {

namespace {

// A block of the archive's copying: big enough to keep the calls few, small enough that
// the memory used is the same for a file of any size.
constexpr size_t kBlock = 64 * 1024;

struct ArchiveWriter {
  archive* a = archive_write_new();
  ~ArchiveWriter() { archive_write_free(a); }
};
struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};

[[noreturn]] void archiveFailed(archive* a, const std::string& doing) {
  throw CommandFailed("cannot " + doing + ": " + (archive_error_string(a) ? archive_error_string(a) : "archive fault"));
}

[[noreturn]] void failed(const std::string& doing, const std::filesystem::path& path, int error) {
  throw CommandFailed("cannot " + doing + " " + path.string() + ": " + std::strerror(error));
}

// The archive written through a result file: libarchive hands over its blocks, and the
// first failure is kept to be thrown once libarchive has given up.
struct ArchiveSink {
  DurableFile& out;
  std::exception_ptr failure;

  static la_ssize_t write(archive*, void* self, const void* bytes, size_t count) {
    auto& sink = *static_cast<ArchiveSink*>(self);
    try {
      sink.out.write({static_cast<const char*>(bytes), count});
    } catch (...) {
      sink.failure = std::current_exception();
      return -1;
    }
    return static_cast<la_ssize_t>(count);
  }
  // Throws the write's own failure where there was one, else libarchive's.
  [[noreturn]] void fail(archive* a, const std::filesystem::path& archivePath) const {
    if (failure) std::rethrow_exception(failure);
    archiveFailed(a, "write " + archivePath.string());
  }
};

// Copies one file into the archive in blocks.
void archiveFile(archive* a, FileIo& io, const std::filesystem::path& path, const std::string& name,
                 const ArchiveSink& sink, const std::filesystem::path& archivePath) {
  int error = 0;
  const FileHandle in = openFile(io, path, OpenMode::Reading, error);
  struct stat st {};
  if (error < 0) failed("read", path, -error);
  if (::fstat(in.fd(), &st) < 0 || !S_ISREG(st.st_mode)) failed("read", path, EINVAL);
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0600);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(st.st_size));
  archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) sink.fail(a, archivePath);
  std::unique_ptr<char[]> block(new char[kBlock]);
  uint64_t at = 0;
  for (uint64_t left = static_cast<uint64_t>(st.st_size); left > 0;) {
    const long n = io.read(in.fd(), block.get(), static_cast<size_t>(std::min<uint64_t>(left, kBlock)), at);
    if (n < 0) failed("read", path, static_cast<int>(-n));
    if (n == 0) throw CommandFailed("cannot read " + path.string() + ": it changed while it was read");
    if (archive_write_data(a, block.get(), static_cast<size_t>(n)) != n) sink.fail(a, archivePath);
    left -= static_cast<uint64_t>(n);
    at += static_cast<uint64_t>(n);
  }
}

// ---- Restore ----

// One entry of the archive as the first reading found it.
struct Entry {
  std::string name;
  const FileDef* def;
  // An attachment's and the household file's def is null.
  enum class Kind { Data, Memo, Journal, Attachment, Household } kind;
  uint64_t size;
};

std::optional<Entry> entryNamed(const std::string& name, uint64_t size) {
  for (const FileDef& def : kFiles) {
    if (name == def.diskName) return Entry{name, &def, Entry::Kind::Data, size};
    if (def.hasMemo && name == siblingName(def, ".MEM")) return Entry{name, &def, Entry::Kind::Memo, size};
    if (name == siblingName(def, ".JNL")) return Entry{name, &def, Entry::Kind::Journal, size};
  }
  if (isAttachmentBackupName(name)) return Entry{name, nullptr, Entry::Kind::Attachment, size};
  if (name == kHouseholdFile) return Entry{name, nullptr, Entry::Kind::Household, size};
  return std::nullopt;
}

// The longest a data file of `def` can be with the places its header counts: the
// definitions, the counted places and at most one unfinished addition.
uint64_t longestDataFile(const FileDef& def, const FileHeader& header) {
  const uint64_t places = uint64_t{header.highest()} + 1;
  return static_cast<uint64_t>(kFixedHeaderLength + def.definitionsLength()) +
         places * static_cast<uint64_t>(def.storedRecordLength());
}

// The archive's bytes, read through the file layer a block at a time for libarchive.
struct ArchiveSource {
  FileIo& io;
  FileHandle file;
  uint64_t at = 0;
  int error = 0;  // the errno of a failed read
  std::unique_ptr<char[]> block{new char[kBlock]};

  static la_ssize_t read(archive*, void* self, const void** bytes) {
    auto& source = *static_cast<ArchiveSource*>(self);
    const long n = source.io.read(source.file.fd(), source.block.get(), kBlock, source.at);
    if (n < 0) {
      source.error = static_cast<int>(-n);
      return -1;
    }
    source.at += static_cast<uint64_t>(n);
    *bytes = source.block.get();
    return n;
  }
};

class ArchiveIn {
 public:
  ArchiveIn(const std::filesystem::path& path, FileIo& io) : path_(path), source_{io, {}} {
    int error = 0;
    source_.file = openFile(io, path, OpenMode::ReadingLinked, error);
    if (error < 0) failed("read", path, -error);
    archive_read_support_format_tar(r_.a);
    if (archive_read_open(r_.a, &source_, nullptr, &ArchiveSource::read, nullptr) != ARCHIVE_OK) fail();
  }
  // The next entry, or null at the end.
  archive_entry* next() {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(r_.a, &entry);
    if (rc == ARCHIVE_EOF) return nullptr;
    if (rc != ARCHIVE_OK) fail();
    return entry;
  }
  // Up to `count` bytes of the entry's data; 0 at its end.
  size_t read(void* into, size_t count) {
    const la_ssize_t n = archive_read_data(r_.a, into, count);
    if (n < 0) fail();
    return static_cast<size_t>(n);
  }
  [[noreturn]] void fail() {
    if (source_.error) failed("read", path_, source_.error);
    archiveFailed(r_.a, "read " + path_.string());
  }
  [[noreturn]] void refuse(const std::string& why) const {
    throw CommandFailed(path_.string() + " " + why + "; nothing restored");
  }

 private:
  std::filesystem::path path_;
  ArchiveSource source_;
  ArchiveReader r_;  // closed before its source
};

// The first reading: every entry judged, nothing written.
std::vector<Entry> judgeEntries(const std::filesystem::path& archivePath, const std::filesystem::path& directory,
                                FileIo& io) {
  ArchiveIn in(archivePath, io);
  std::vector<Entry> entries;
  uint64_t total = 0;
  while (archive_entry* e = in.next()) {
    const std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    const uint64_t size = archive_entry_size_is_set(e) ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
    std::optional<Entry> entry = entryNamed(name, size);
    if (!entry) in.refuse("holds '" + name + "', which is not a data, memo or journal file");
    if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) || archive_entry_symlink(e))
      in.refuse("holds " + name + " as a link or other special entry, not as a file");
    if (archive_entry_sparse_count(e) > 0) in.refuse("holds " + name + " as a sparse file, which no backup makes");
    if (std::any_of(entries.begin(), entries.end(), [&](const Entry& u) { return u.name == name; }))
      in.refuse("holds " + name + " twice");
    if (entry->kind == Entry::Kind::Household && size > kLongestHouseholdFile)
      in.refuse("holds " + name + " of " + std::to_string(size) + " bytes, more than a household's name and address");
    if (entry->kind == Entry::Kind::Data) {
      uint8_t header[kFixedHeaderLength] = {};
      size_t got = 0;
      for (size_t n; got < sizeof header && (n = in.read(header + got, sizeof header - got)) != 0;) got += n;
      const FileHeader read = FileHeader::fromBytes(header);
      if (got == sizeof header && size > longestDataFile(*entry->def, read))
        in.refuse("holds " + name + " of " + std::to_string(size) + " bytes, more than its header's " +
                  std::to_string(read.highest()) + " record places can fill");
    }
    total += size;
    entries.push_back(*entry);
  }
  if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.kind == Entry::Kind::Data; }))
    in.refuse(entries.empty() ? "holds no data files" : "holds " + entries.front().name + " but no data file");
  for (const Entry& e : entries) {
    const auto has = [&](const std::string& name) {
      return std::any_of(entries.begin(), entries.end(), [&](const Entry& u) { return u.name == name; });
    };
    if (e.kind != Entry::Kind::Data && e.def && !has(std::string(e.def->diskName)))
      in.refuse("holds " + e.name + " without " + std::string(e.def->diskName));
    if (e.kind == Entry::Kind::Data && e.def->hasMemo && !has(siblingName(*e.def, ".MEM")))
      in.refuse("holds " + e.name + " without its memo file " + siblingName(*e.def, ".MEM"));
  }
  struct statvfs disk {};
  if (::statvfs(directory.c_str(), &disk) == 0) {
    const uint64_t free = uint64_t{disk.f_bavail} * disk.f_frsize;
    if (total > free)
      in.refuse("needs " + std::to_string(total) + " bytes, and the disk of " + directory.string() + " has " +
                std::to_string(free) + " free");
  }
  return entries;
}

// The second reading: each entry into a new file of the staging folder, never more bytes
// than the first reading judged.
void unpack(const std::filesystem::path& archivePath, const std::vector<Entry>& entries, int stagingFd,
            const std::filesystem::path& staging, FileIo& io) {
  ArchiveIn in(archivePath, io);
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (const Entry& entry : entries) {
    archive_entry* e = in.next();
    if (!e || archive_entry_pathname(e) != entry.name || static_cast<uint64_t>(archive_entry_size(e)) != entry.size)
      in.refuse("changed while it was read");
    const std::filesystem::path path = staging / entry.name;
    if (entry.kind == Entry::Kind::Attachment && entry.name.find('/') != std::string::npos &&
        ::mkdirat(stagingFd, std::string(kAttachmentFolder).c_str(), 0700) < 0 && errno != EEXIST)
      failed("create", staging / kAttachmentFolder, errno);
    Sha256 hash;
    // Made inside the staging folder held open, so that no link on the way can lead elsewhere;
    // written and flushed through the file layer.
    const int made = ::openat(stagingFd, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) failed("create", path, errno);
    const FileHandle out(io, made);
    uint64_t written = 0;
    for (size_t n; (n = in.read(block.get(), kBlock)) != 0;) {
      if (written + n > entry.size) in.refuse("changed while it was read");
      for (size_t done = 0; done < n;) {
        const long w = io.writeOn(out.fd(), block.get() + done, n - done);
        if (w <= 0) failed("write", path, w < 0 ? static_cast<int>(-w) : EIO);
        done += static_cast<size_t>(w);
      }
      hash.update(block.get(), n);
      written += n;
    }
    if (written != entry.size) in.refuse("ends inside " + entry.name);
    // A stored attachment is named by the hash of its bytes: one that differs was damaged.
    if (const std::string named = hashOfStoredName(entry.name); !named.empty() && hash.hex() != named)
      in.refuse("holds " + entry.name + " with bytes that are not the ones its name says (damaged)");
    if (const int r = io.sync(out.fd()); r < 0) failed("write", path, -r);
  }
}

// The staged files opened as the program opens them (the changes a journal holds made),
// then checked in full; the problems found, empty when there are none.
std::string problemsOfStaged(const std::vector<Entry>& entries, const std::filesystem::path& staging) {
  std::string problems;
  const auto add = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
  for (const Entry& entry : entries) {
    if (entry.kind != Entry::Kind::Data) continue;
    RecordFile file(*entry.def, staging);
    try {
      file.open();
    } catch (const InvalidRecordDeclaration& e) {
      add(e.what());
      continue;
    }
    // A file backed up with its journal has had the journal's changes made by the opening;
    // its key file is built, so that the close can mark the journal clean again.
    const bool withJournal = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
      return e.kind == Entry::Kind::Journal && e.def == entry.def;
    });
    if (withJournal && file.errorCode() == file_error::RebuildKeys) file.build();
    const int code = file.errorCode();
    if (code != file_error::None && code != file_error::RebuildKeys) add(entry.name + ": " + file.errorText());
    file.close();
  }
  if (!problems.empty()) return problems;
  // What opening made beside them (key files, journals) is not restored; anything else it
  // made would be a repair.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; })) continue;
    if (name == kAttachmentFolder) continue;
    if (name.ends_with(".K01") || name.ends_with(".JNL")) std::filesystem::remove(it->path(), ec);
    else add(name.substr(0, name.find(".damaged-")) + " needs a repair");
  }
  if (!problems.empty()) return problems;
  const DirectoryCheck check = checkDirectory(staging);
  if (check.clean()) return {};
  const std::vector<std::string> lines = check.lines();
  for (size_t i = 0; i < std::min<size_t>(lines.size(), 3); ++i) add(lines[i]);
  if (check.problems() > 3) add("and " + counted(check.problems() - 3, "more problem"));
  return problems;
}

// The staging folder, made anew and removed again unless the restore commits.
class Staging {
 public:
  Staging(const std::filesystem::path& directory, FileIo& io)
      : io_(io), directory_(directory), path_(directory / kRestoreStaging) {
    if (FileStatus s = removeRestoreStaging(io_, directory_); !s.ok()) throw CommandFailed(s.text);
    if (::mkdir(path_.c_str(), 0700) < 0) failed("create", path_, errno);
    folder_ = FileHandle(io_, ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_.isOpen()) {
      const int error = errno;
      removeRestoreStaging(io_, directory_);
      failed("open", path_, error);
    }
  }
  ~Staging() {
    folder_.close();
    if (!committed_) removeRestoreStaging(io_, directory_);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  int fd() const { return folder_.fd(); }
  const std::filesystem::path& path() const { return path_; }
  void commit() {
    folder_.close();
    committed_ = true;
    if (FileStatus s = commitRestore(io_, directory_); !s.ok())
      throw CommandFailed("the restore is done but its files could not all take their places (" + s.text +
                          "); the next start of the program finishes it");
  }

 private:
  FileIo& io_;
  std::filesystem::path directory_, path_;
  FileHandle folder_;  // the staging folder, held open while it is filled
  bool committed_ = false;
};

}  // namespace

std::vector<std::string> backedUpFileNames() {
  std::vector<std::string> names;
  for (const FileDef& def : kFiles) names.emplace_back(def.diskName);
  for (const FileDef& def : kFiles)
    if (def.hasMemo) names.push_back(siblingName(def, ".MEM"));
  return names;
}

bool isPresent(const std::filesystem::path& path) {
  return std::filesystem::exists(std::filesystem::symlink_status(path));
}

std::vector<std::string> journalFileNames() {
  std::vector<std::string> names;
  for (const FileDef& def : kFiles) names.push_back(siblingName(def, ".JNL"));
  return names;
}

void writeBackup(const std::filesystem::path& directory, const std::vector<std::string>& present,
                 const std::filesystem::path& archivePath, const OwnFiles& own, FileIo* io) {
  RealFileIo realIo;
  FileIo& files = io ? *io : realIo;
  DurableFile out(archivePath, own, &files);
  ArchiveSink sink{out, nullptr};
  ArchiveWriter w;
  // Written in the blocks files are read in, a tenth as many writes as tar's 10 KiB; the
  // last block is not padded out (any tar reader takes the archive's end at 512 bytes).
  if (archive_write_set_format_ustar(w.a) != ARCHIVE_OK || archive_write_set_bytes_per_block(w.a, kBlock) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(w.a, 1) != ARCHIVE_OK ||
      archive_write_open(w.a, &sink, nullptr, &ArchiveSink::write, nullptr) != ARCHIVE_OK)
    sink.fail(w.a, archivePath);
  for (const std::string& name : present) archiveFile(w.a, files, directory / name, name, sink, archivePath);
  if (archive_write_close(w.a) != ARCHIVE_OK) sink.fail(w.a, archivePath);
  out.commit();
}

std::vector<std::string> restoreBackup(const std::filesystem::path& archivePath, const std::filesystem::path& directory,
                                       FileIo* io) {
  RealFileIo realIo;
  FileIo& files = io ? *io : realIo;
  std::vector<std::string> own;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
    if (std::string name = it->path().filename().string(); isProgramFileName(name) || name == kHouseholdFile)
      own.push_back(std::move(name));
  std::sort(own.begin(), own.end());
  if (!own.empty()) {
    std::string names;
    for (const std::string& name : own) names += (names.empty() ? "" : ", ") + name;
    throw CommandFailed(directory.string() + " holds data already (" + names +
                        "); restore only into a directory without the program's files");
  }
  const std::vector<Entry> entries = judgeEntries(archivePath, directory, files);
  Staging staging(directory, files);
  unpack(archivePath, entries, staging.fd(), staging.path(), files);
  if (const std::string problems = problemsOfStaged(entries, staging.path()); !problems.empty())
    throw CommandFailed(archivePath.string() + " does not hold sound files (" + problems + "); nothing restored");
  staging.commit();
  std::vector<std::string> restored;
  for (const Entry& e : entries) restored.push_back(e.name);
  return restored;
}

}  // namespace domira::exchange
