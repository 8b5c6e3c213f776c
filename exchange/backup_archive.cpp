#include "exchange/backup_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "attachments/attachment_store.h"
#include "exchange/failure.h"
#include "exchange/output_file.h"
#include "data/layouts.h"

namespace domira::exchange {

namespace {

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

std::string contentsOf(const std::filesystem::path& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || ::fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
    const int error = fd < 0 ? errno : EINVAL;
    if (fd >= 0) ::close(fd);
    throw CommandFailed("cannot read " + path.string() + ": " + std::strerror(error));
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != bytes.size()) throw CommandFailed("cannot read " + path.string() + ": it changed while it was read");
  return bytes;
}

// The folder of the stored attachments, owner-only as the data directory.
void makeAttachmentFolder(const std::filesystem::path& directory) {
  const std::filesystem::path folder = directory / kAttachmentFolder;
  if (::mkdir(folder.c_str(), 0700) < 0 && errno != EEXIST)
    throw CommandFailed("cannot make " + folder.string() + ": " + std::strerror(errno));
}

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
                 const std::filesystem::path& archivePath) {
  DurableFile out(archivePath);
  ArchiveWriter w;
  if (archive_write_set_format_ustar(w.a) != ARCHIVE_OK || archive_write_open_fd(w.a, out.fd()) != ARCHIVE_OK)
    archiveFailed(w.a, "write " + archivePath.string());
  for (const std::string& name : present) {
    struct stat st {};
    const std::string bytes = contentsOf(directory / name, st);
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0600);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
    if (archive_write_header(w.a, entry.get()) != ARCHIVE_OK) archiveFailed(w.a, "write " + archivePath.string());
    if (archive_write_data(w.a, bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
      archiveFailed(w.a, "write " + archivePath.string());
  }
  if (archive_write_close(w.a) != ARCHIVE_OK) archiveFailed(w.a, "write " + archivePath.string());
  out.commit();
}

std::vector<std::string> restoreBackup(const std::filesystem::path& archivePath, const std::filesystem::path& directory) {
  std::vector<std::string> known = backedUpFileNames();
  for (const std::string& journal : journalFileNames()) known.push_back(journal);
  ArchiveReader r;
  archive_read_support_format_tar(r.a);
  if (archive_read_open_filename(r.a, archivePath.c_str(), 64 * 1024) != ARCHIVE_OK)
    archiveFailed(r.a, "read " + archivePath.string());
  // Every entry goes to a temporary name first; they take their own names only when all
  // are whole.
  std::vector<std::pair<std::string, std::unique_ptr<DurableFile>>> unpacked;
  archive_entry* entry = nullptr;
  for (int rc; (rc = archive_read_next_header(r.a, &entry)) != ARCHIVE_EOF;) {
    if (rc != ARCHIVE_OK) archiveFailed(r.a, "read " + archivePath.string());
    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    const bool attachment = isAttachmentBackupName(name);
    if ((!attachment && std::find(known.begin(), known.end(), name) == known.end()) ||
        archive_entry_filetype(entry) != AE_IFREG)
      throw CommandFailed(archivePath.string() + " holds '" + name + "', which is not a data, memo or journal file; nothing restored");
    if (std::any_of(unpacked.begin(), unpacked.end(), [&](const auto& u) { return u.first == name; }))
      throw CommandFailed(archivePath.string() + " holds " + name + " twice; nothing restored");
    if (attachment) makeAttachmentFolder(directory);
    auto file = std::make_unique<DurableFile>(directory / name);
    Sha256 hash;
    char block[64 * 1024];
    for (la_ssize_t n; (n = archive_read_data(r.a, block, sizeof block)) != 0;) {
      if (n < 0) archiveFailed(r.a, "read " + archivePath.string());
      file->write(std::string_view(block, static_cast<size_t>(n)));
      hash.update(block, static_cast<size_t>(n));
    }
    // A stored attachment is named by the hash of its bytes: one that differs was damaged.
    if (const std::string named = hashOfStoredName(name); !named.empty() && hash.hex() != named)
      throw CommandFailed(archivePath.string() + " holds " + name + " with bytes that are not the ones its name says "
                          "(damaged); nothing restored");
    unpacked.emplace_back(name, std::move(file));
  }
  if (unpacked.empty()) throw CommandFailed(archivePath.string() + " holds no data files; nothing restored");
  std::vector<std::string> restored;
  for (auto& [name, file] : unpacked) {
    file->commit();
    restored.push_back(name);
  }
  return restored;
}

}  // namespace domira::exchange
