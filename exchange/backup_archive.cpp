#include "exchange/backup_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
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

struct Descriptor {
  int fd;
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// Reads up to `count` bytes, fewer only at the end of the file.
ssize_t readFully(int fd, char* into, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, into + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Copies one file into the archive in blocks.
void archiveFile(archive* a, const std::filesystem::path& path, const std::string& name, const std::filesystem::path& archivePath) {
  const Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) < 0 || !S_ISREG(st.st_mode)) failed("read", path, in.fd < 0 ? errno : EINVAL);
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0600);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(st.st_size));
  archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) archiveFailed(a, "write " + archivePath.string());
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (uint64_t left = static_cast<uint64_t>(st.st_size); left > 0;) {
    const ssize_t n = readFully(in.fd, block.get(), static_cast<size_t>(std::min<uint64_t>(left, kBlock)));
    if (n < 0) failed("read", path, errno);
    if (n == 0) throw CommandFailed("cannot read " + path.string() + ": it changed while it was read");
    if (archive_write_data(a, block.get(), static_cast<size_t>(n)) != n) archiveFailed(a, "write " + archivePath.string());
    left -= static_cast<uint64_t>(n);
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

class ArchiveIn {
 public:
  explicit ArchiveIn(const std::filesystem::path& path) : path_(path) {
    archive_read_support_format_tar(r_.a);
    if (archive_read_open_filename(r_.a, path.c_str(), kBlock) != ARCHIVE_OK) fail();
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
  [[noreturn]] void fail() { archiveFailed(r_.a, "read " + path_.string()); }
  [[noreturn]] void refuse(const std::string& why) const {
    throw CommandFailed(path_.string() + " " + why + "; nothing restored");
  }

 private:
  std::filesystem::path path_;
  ArchiveReader r_;
};

// The first reading: every entry judged, nothing written.
std::vector<Entry> judgeEntries(const std::filesystem::path& archivePath, const std::filesystem::path& directory) {
  ArchiveIn in(archivePath);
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
            const std::filesystem::path& staging) {
  ArchiveIn in(archivePath);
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
    const Descriptor out(::openat(stagingFd, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) failed("create", path, errno);
    uint64_t written = 0;
    for (size_t n; (n = in.read(block.get(), kBlock)) != 0;) {
      if (written + n > entry.size) in.refuse("changed while it was read");
      for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(out.fd, block.get() + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) failed("write", path, w < 0 ? errno : EIO);
        done += static_cast<size_t>(w);
      }
      hash.update(block.get(), n);
      written += n;
    }
    if (written != entry.size) in.refuse("ends inside " + entry.name);
    // A stored attachment is named by the hash of its bytes: one that differs was damaged.
    if (const std::string named = hashOfStoredName(entry.name); !named.empty() && hash.hex() != named)
      in.refuse("holds " + entry.name + " with bytes that are not the ones its name says (damaged)");
    if (::fsync(out.fd) < 0) failed("write", path, errno);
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
  explicit Staging(const std::filesystem::path& directory) : directory_(directory), path_(directory / kRestoreStaging) {
    if (FileStatus s = removeRestoreStaging(io_, directory_); !s.ok()) throw CommandFailed(s.text);
    if (::mkdir(path_.c_str(), 0700) < 0) failed("create", path_, errno);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      removeRestoreStaging(io_, directory_);
      failed("open", path_, error);
    }
  }
  ~Staging() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) removeRestoreStaging(io_, directory_);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  void commit() {
    ::close(fd_);
    fd_ = -1;
    committed_ = true;
    if (FileStatus s = commitRestore(io_, directory_); !s.ok())
      throw CommandFailed("the restore is done but its files could not all take their places (" + s.text +
                          "); the next start of the program finishes it");
  }

 private:
  RealFileIo io_;
  std::filesystem::path directory_, path_;
  int fd_ = -1;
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
                 const std::filesystem::path& archivePath, const OwnFiles& own) {
  DurableFile out(archivePath, own);
  ArchiveWriter w;
  // Written in the blocks files are read in, a tenth as many writes as tar's 10 KiB; the
  // last block is not padded out (any tar reader takes the archive's end at 512 bytes).
  if (archive_write_set_format_ustar(w.a) != ARCHIVE_OK || archive_write_set_bytes_per_block(w.a, kBlock) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(w.a, 1) != ARCHIVE_OK || archive_write_open_fd(w.a, out.fd()) != ARCHIVE_OK)
    archiveFailed(w.a, "write " + archivePath.string());
  for (const std::string& name : present) archiveFile(w.a, directory / name, name, archivePath);
  if (archive_write_close(w.a) != ARCHIVE_OK) archiveFailed(w.a, "write " + archivePath.string());
  out.commit();
}

std::vector<std::string> restoreBackup(const std::filesystem::path& archivePath, const std::filesystem::path& directory) {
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
  const std::vector<Entry> entries = judgeEntries(archivePath, directory);
  Staging staging(directory);
  unpack(archivePath, entries, staging.fd(), staging.path());
  if (const std::string problems = problemsOfStaged(entries, staging.path()); !problems.empty())
    throw CommandFailed(archivePath.string() + " does not hold sound files (" + problems + "); nothing restored");
  staging.commit();
  std::vector<std::string> restored;
  for (const Entry& e : entries) restored.push_back(e.name);
  return restored;
}

}  // namespace domira::exchange
