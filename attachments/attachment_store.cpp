/*
 * Keeps attachments as files named by the SHA-256 of their bytes, and for each of three registers
 * a text index that ties records to them. attach checks the source, copies it into the folder
 * while hashing it, renames the copy to its hash name and only then writes the index, so the bytes
 * are in place before an entry names them. An index is cached at first use, and writeIndex
 * replaces it whole, refusing if it could not be read. Removing an entry leaves the bytes, which
 * another record may share, until sweep finds that no index names them.
 */
#include "attachments/attachment_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <set>

#include <nettle/sha2.h>
#include <xxhash.h>

#include "files/record_file.h"
#include "files/write_whole.h"
#include "pc/file_handle.h"

namespace domira {

namespace {
constexpr std::string_view kIndexSignature = "DOMIRA ATTACHMENTS 1\n";
constexpr size_t kPiece = 1 << 20;  // bytes copied and hashed at a time
constexpr std::string_view kIncoming = ".incoming";  // an attach's copy before its rename

std::string hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

std::string checksumLine(std::string_view text) {
  char line[32];
  std::snprintf(line, sizeof line, "#%016llx\n", static_cast<unsigned long long>(XXH3_64bits(text.data(), text.size())));
  return line;
}

// Fractions of a second are lost: 4,523,400 hundredths are 45,234 seconds, written as 123354.
std::string stamp(ClockReading r) {
  const int seconds = r.hundredths / 100;
  char out[32];
  std::snprintf(out, sizeof out, "%04d%02d%02d-%02d%02d%02d", r.date.year, r.date.month, r.date.day, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return out;
}

bool readStamp(std::string_view s, ClockReading& r) {
  int y, mo, d, h, mi, se;
  if (s.size() != 15 || std::sscanf(std::string(s).c_str(), "%4d%2d%2d-%2d%2d%2d", &y, &mo, &d, &h, &mi, &se) != 6)
    return false;
  r = {{y, mo, d}, ((h * 60 + mi) * 60 + se) * 100};
  return true;
}

bool isHash(std::string_view s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The name an attachment keeps: the file's own name, without folders, with any control
// character (which would break the index's lines) made a blank.
std::string cleanName(const std::filesystem::path& source) {
  std::string name = source.filename().string();
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return name;
}

// The number goes before the extension, so "tv.jpg" with 2 becomes "tv-2.jpg" and its name still
// says the same kind. A name without a dot gets the number at its end.
std::string numberedName(std::string_view name, int n) {
  const size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  return std::string(stem) + "-" + std::to_string(n) + std::string(ext);
}

// A file read from its start to its end through the file layer: a stored file for
// reading only (OpenMode::Reading), a source the user named through a link too
// (OpenMode::ReadingLinked).
class FileReader {
 public:
  FileReader(FileIo& io, const std::filesystem::path& path, OpenMode mode) : io_(io) {
    file_ = openFile(io, path, mode, error_);
  }
  // 0, or the -errno of the opening.
  int error() const { return error_; }
  // Bytes read, 0 at the end, or -errno.
  long read(void* into, size_t count) {
    const long n = io_.read(file_.fd(), into, count, at_);
    if (n > 0) at_ += static_cast<uint64_t>(n);
    return n;
  }

 private:
  FileIo& io_;
  FileHandle file_;
  int error_ = 0;
  uint64_t at_ = 0;
};
}  // namespace

std::string addedDate(const Attachment& a) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", a.added.date.year, a.added.date.month, a.added.date.day);
  return out;
}

// The same three registers are spelled out in attachmentIndexName, in the backup functions, in
// sweep and in the check. A register added here but left out of sweep would have its stored files
// removed as unnamed.
bool takesAttachments(FileId file) {
  return file == FileId::Items || file == FileId::Valuable || file == FileId::Papers;
}

std::string attachmentIndexName(FileId file) {
  switch (file) {
    case FileId::Items: return "ITEMS.ATT";
    case FileId::Valuable: return "VALUABLE.ATT";
    case FileId::Papers: return "PAPERS.ATT";
    default: return {};
  }
}

// The name stands last because it may hold blanks, and it must hold no line break. The checksum
// covers the signature and the entry lines, so an index without entries is still two lines long.
std::string indexText(const std::vector<Attachment>& entries) {
  std::string text(kIndexSignature);
  for (const Attachment& a : entries) {
    text += std::to_string(a.place) + ' ' + a.sha256 + ' ' + std::string(kindName(a.kind)) + ' ' +
            std::to_string(a.size) + ' ' + stamp(a.added) + ' ' + a.name + '\n';
  }
  return text + checksumLine(text);
}

// Returns true only when the signature, every entry line and the checksum are right. entries holds
// the lines that could be read even when the answer is false; the repair builds the new index from
// them.
bool parseIndex(std::string_view text, std::vector<Attachment>& entries) {
  entries.clear();
  bool whole = text.substr(0, kIndexSignature.size()) == kIndexSignature;
  size_t at = whole ? kIndexSignature.size() : 0;
  bool sealed = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      whole = false;
      break;
    }
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with('#')) {
      // The checksum line must be the last one and match all the text before it. An index cut off
      // exactly at a line's end has good lines but no such line, and is known as damaged by that.
      sealed = end + 1 == text.size() && checksumLine(text.substr(0, at)) == std::string(line) + '\n';
      break;
    }
    at = end + 1;
    // place hash kind size stamp name
    std::string_view fields[6];
    std::string_view rest = line;
    bool ok = true;
    // Five fields end at the next blank and what is left is the name, so "my tv.jpg" stays in one
    // piece.
    for (int i = 0; i < 5 && ok; ++i) {
      const size_t space = rest.find(' ');
      ok = space != std::string_view::npos;
      if (ok) fields[i] = rest.substr(0, space), rest.remove_prefix(space + 1);
    }
    fields[5] = rest;
    Attachment a;
    const std::optional<AttachmentKind> kind = ok ? kindNamed(fields[2]) : std::nullopt;
    char* stop = nullptr;
    if (ok) a.place = static_cast<uint32_t>(std::strtoul(std::string(fields[0]).c_str(), &stop, 10));
    // A place that does not begin with a number reads as 0, which attach does not accept as a
    // record's place, so the same test refuses it.
    ok = ok && a.place > 0 && isHash(fields[1]) && kind && readStamp(fields[4], a.added) && !fields[5].empty();
    if (ok) {
      a.sha256 = fields[1];
      a.kind = *kind;
      a.size = std::strtoull(std::string(fields[3]).c_str(), nullptr, 10);
      a.name = fields[5];
      entries.push_back(std::move(a));
    } else {
      whole = false;
    }
  }
  return whole && sealed;
}

// An empty answer means the file could not be opened or read. It equals no real hash, so the check
// reports such a file as damaged.
std::string sha256OfFile(const std::filesystem::path& path, FileIo* io) {
  RealFileIo realIo;
  FileReader in(io ? *io : realIo, path, OpenMode::ReadingLinked);
  if (in.error() < 0) return {};
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::vector<uint8_t> piece(kPiece);
  for (;;) {
    const long n = in.read(piece.data(), piece.size());
    if (n < 0) return {};
    if (n == 0) break;
    sha256_update(&ctx, static_cast<size_t>(n), piece.data());
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  return hex(digest, sizeof digest);
}

struct Sha256::State {
  sha256_ctx ctx;
};
Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->ctx); }
Sha256::~Sha256() = default;
void Sha256::update(const void* bytes, size_t count) {
  sha256_update(&state_->ctx, count, static_cast<const uint8_t*>(bytes));
}
std::string Sha256::hex() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  // sha256_digest also starts the context afresh, so bytes given to update after this belong to a
  // new hash.
  sha256_digest(&state_->ctx, sizeof digest, digest);
  return domira::hex(digest, sizeof digest);
}

// Takes only the exact form of a stored file's name: the folder, a slash, 64 hash digits, a dot
// and the extension of a known kind. A kept original has more text after "jpg" and so fails on its
// extension; like anything else that does not fit, it gives an empty string.
std::string hashOfStoredName(std::string_view name) {
  if (name.starts_with(kAttachmentFolder) && name.size() > kAttachmentFolder.size() &&
      name[kAttachmentFolder.size()] == '/')
    name.remove_prefix(kAttachmentFolder.size() + 1);
  else
    return {};
  const size_t dot = name.find('.');
  if (dot != 64 || !isHash(name.substr(0, 64))) return {};
  const std::string_view ext = name.substr(65);
  for (AttachmentKind k : {AttachmentKind::Jpeg, AttachmentKind::Png, AttachmentKind::Heic, AttachmentKind::Pdf})
    if (ext == kindExtension(k)) return std::string(name.substr(0, 64));
  return {};
}

bool isAttachmentBackupName(std::string_view name) {
  for (FileId file : {FileId::Items, FileId::Valuable, FileId::Papers})
    if (name == attachmentIndexName(file)) return true;
  return !hashOfStoredName(name).empty();
}

// An index that does not exist is passed over. The stored names follow the indexes, sorted and
// without repeats, since several records can name one file. They come from the entries, without a
// look at whether the bytes are there.
std::vector<std::string> attachmentBackupNames(const std::filesystem::path& dataDirectory) {
  AttachmentStore store(dataDirectory);
  std::vector<std::string> names, stored;
  for (FileId file : {FileId::Items, FileId::Valuable, FileId::Papers}) {
    std::error_code e;
    if (!std::filesystem::exists(dataDirectory / attachmentIndexName(file), e)) continue;
    names.push_back(attachmentIndexName(file));
    for (const Attachment& a : store.all(file))
      stored.push_back(std::string(kAttachmentFolder) + "/" + store.bytesPath(a).filename().string());
  }
  std::sort(stored.begin(), stored.end());
  stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
  names.insert(names.end(), stored.begin(), stored.end());
  return names;
}

struct AttachmentStore::Index {
  bool loaded = false;
  FileStatus status;
  std::vector<Attachment> entries;
  // Places of records deleted whose entries could not be dropped from the file: void
  // until the next index written leaves them out (a place is reused by a later addition).
  std::set<uint32_t> voided;
  std::vector<Attachment> live() const {
    std::vector<Attachment> out;
    for (const Attachment& a : entries)
      if (!voided.count(a.place)) out.push_back(a);
    return out;
  }
};

// Without an io or a clock from the caller the store makes its own. io_ and clock_ refer to one or
// the other, so ownIo_ and ownClock_ must be built before them, and objects passed in must outlive
// the store.
AttachmentStore::AttachmentStore(std::filesystem::path dataDirectory, FileIo* io, Clock* clock)
    : directory_(std::move(dataDirectory)),
      ownIo_(io ? nullptr : std::make_unique<RealFileIo>()),
      io_(io ? *io : *ownIo_),
      ownClock_(clock ? nullptr : std::make_unique<SystemClock>()),
      clock_(clock ? *clock : *ownClock_) {}

AttachmentStore::~AttachmentStore() = default;

// Reads the index at first use and returns the cached one after that. loaded is set before the
// reading, so a failure is remembered in status and not tried again until writeIndex clears the
// flag. An index file that does not exist is an empty list with a good status.
AttachmentStore::Index& AttachmentStore::index(FileId file) {
  std::unique_ptr<Index>& slot = indexes_[file];
  if (!slot) slot = std::make_unique<Index>();
  Index& x = *slot;
  if (x.loaded) return x;
  x.loaded = true;
  x.entries.clear();
  x.status = FileStatus::success();
  const std::filesystem::path path = directory_ / attachmentIndexName(file);
  const int fd = io_.open(path, OpenMode::Existing);
  FileHandle owned(io_, fd);
  if (fd == -ENOENT) return x;
  if (fd < 0) {
    x.status = systemError(fd, "OPEN " + attachmentIndexName(file));
    return x;
  }
  const int64_t size = io_.size(fd);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  const long got = size >= 0 ? io_.read(fd, text.data(), text.size(), 0) : static_cast<long>(size);
  owned.close();
  // Fewer bytes than the size asked for count as an I/O error, so a half-read index is not parsed
  // and taken for a damaged one.
  if (got < 0 || got != static_cast<long>(text.size())) {
    x.status = systemError(got < 0 ? static_cast<int>(got) : -EIO, "READ " + attachmentIndexName(file));
    return x;
  }
  if (!parseIndex(text, x.entries))
    x.status = fileError(file_error::DamagedFile, attachmentIndexName(file) + " IS DAMAGED: RUN domira check --repair");
  return x;
}

std::vector<Attachment> AttachmentStore::of(FileId file, uint32_t place) {
  std::vector<Attachment> out;
  if (!takesAttachments(file) || place == 0) return out;
  Index& x = index(file);
  if (x.voided.count(place)) return out;
  for (const Attachment& a : x.entries)
    if (a.place == place) out.push_back(a);
  return out;
}

std::vector<Attachment> AttachmentStore::all(FileId file) { return index(file).live(); }

FileStatus AttachmentStore::indexStatus(FileId file) { return index(file).status; }

std::filesystem::path AttachmentStore::bytesPath(const Attachment& a) const {
  return directory_ / kAttachmentFolder / (a.sha256 + "." + std::string(kindExtension(a.kind)));
}

FileStatus AttachmentStore::readBytes(const Attachment& a, std::vector<uint8_t>& bytes) const {
  bytes.clear();
  FileReader in(io_, bytesPath(a), OpenMode::Reading);
  if (in.error() < 0) return systemError(in.error(), "READ THE ATTACHMENT " + a.name);
  bytes.resize(a.size);
  size_t done = 0;
  for (;;) {
    // The buffer is sized by the index, but the file may be longer. When it is full it grows by a
    // piece, and that further read is also what finds the end; the surplus is cut off after the
    // loop.
    if (done == bytes.size()) bytes.resize(done + kPiece);
    const long n = in.read(bytes.data() + done, bytes.size() - done);
    if (n < 0) return systemError(static_cast<int>(n), "READ THE ATTACHMENT " + a.name);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return FileStatus::success();
}

FileStatus AttachmentStore::flushed(int fd, const std::string& doing) {
  const int r = syncWrites_ ? io_.sync(fd) : 0;
  return r < 0 ? systemError(r, doing) : FileStatus::success();
}

// Callers pass the full list of entries that are to remain, taken from live(). The text goes to a
// ".new" file, is flushed and renamed over the old index, so a failure before the rename leaves
// the old one whole.
FileStatus AttachmentStore::writeIndex(FileId file, std::vector<Attachment> entries) {
  Index& x = index(file);
  if (!x.status.ok()) return x.status;  // a damaged index is repaired by check, not written over
  const std::string name = attachmentIndexName(file);
  const std::string doing = "WRITE " + name;
  const std::filesystem::path path = directory_ / name;
  const std::filesystem::path fresh = directory_ / (name + ".new");
  const std::string text = indexText(entries);
  const int fd = io_.open(fresh, OpenMode::Fresh);
  if (fd < 0) return systemError(fd, doing);
  FileHandle owned(io_, fd);
  FileStatus s = writeWhole(io_, fd, text.data(), text.size(), 0, doing);
  if (s.ok()) s = flushed(fd, doing);
  owned.close();
  if (s.ok()) {
    if (const int r = io_.rename(fresh, path); r < 0) s = systemError(r, doing);
  }
  if (s.ok() && syncWrites_) {
    if (const int r = io_.syncDirectory(directory_); r < 0) s = systemError(r, doing);
  }
  if (!s.ok()) {
    io_.remove(fresh);
    // Read again, since the rename may have reached the disk; what is void stays so.
    std::set<uint32_t> voided = std::move(x.voided);
    x.loaded = false;
    index(file).voided = std::move(voided);
    return s;
  }
  x.entries = std::move(entries);
  // The entries came from live(), so what was void is now absent from the file, and a new record
  // may take such a place without inheriting old attachments.
  x.voided.clear();
  return s;
}

// Fills in a.sha256 and a.size, which are known only once the bytes have been copied. The copy
// lies in the same folder as its final name, so that the rename stays within one file system.
FileStatus AttachmentStore::store(const std::filesystem::path& source, Attachment& a) {
  const std::string doing = "STORE THE ATTACHMENT " + a.name;
  FileReader in(io_, source, OpenMode::ReadingLinked);
  if (in.error() < 0) return systemError(in.error(), "READ " + source.string());
  const std::filesystem::path folder = directory_ / kAttachmentFolder;
  std::error_code made;
  if (std::filesystem::create_directory(folder, made)) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, made);
    if (syncWrites_) io_.syncDirectory(directory_);
  }
  if (!std::filesystem::is_directory(folder)) return systemError(-ENOTDIR, doing);
  std::random_device random;
  const std::filesystem::path incoming =
      folder / (std::to_string(random()) + std::to_string(random()) + std::string(kIncoming));
  const int fd = io_.open(incoming, OpenMode::New);
  if (fd < 0) return systemError(fd, doing);
  FileHandle owned(io_, fd);
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::vector<uint8_t> piece(kPiece);
  uint64_t size = 0;
  FileStatus s;
  for (;;) {
    const long n = in.read(piece.data(), piece.size());
    if (n < 0) {
      s = systemError(static_cast<int>(n), "READ " + source.string());
      break;
    }
    if (n == 0) break;
    sha256_update(&ctx, static_cast<size_t>(n), piece.data());
    s = writeWhole(io_, fd, piece.data(), static_cast<size_t>(n), size, doing);
    if (!s.ok()) break;
    size += static_cast<uint64_t>(n);
    // checkSource measured the file earlier, and it can have grown since; the count of bytes
    // copied is what holds the limit.
    if (size > kAttachmentLimit) {
      s = fileError(file_error::DamagedFile, source.filename().string() + " grew past the limit while it was read");
      break;
    }
  }
  if (s.ok()) s = flushed(fd, doing);
  owned.close();
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  a.sha256 = hex(digest, sizeof digest);
  a.size = size;
  const std::filesystem::path final = bytesPath(a);
  std::error_code missing;
  // file_size gives its largest value on an error, so an absent file does not match. A stored file
  // of another length, such as one cut short, is replaced by the rename below.
  if (s.ok() && std::filesystem::file_size(final, missing) == size) {
    io_.remove(incoming);  // stored already, for this record or another
    return s;
  }
  if (s.ok()) {
    if (const int r = io_.rename(incoming, final); r < 0) s = systemError(r, doing);
  }
  if (s.ok() && syncWrites_) {
    if (const int r = io_.syncDirectory(folder); r < 0) s = systemError(r, doing);
  }
  if (!s.ok()) io_.remove(incoming);
  return s;
}

// Reads no more than the first 64 bytes. If they cannot be read, head becomes empty and matches no
// kind, so refusalOf refuses the file.
FileStatus AttachmentStore::checkSource(const std::filesystem::path& source, FileIo* io) {
  std::error_code e;
  if (!std::filesystem::is_regular_file(source, e))
    return fileError(file_error::FileNotFound, source.string() + ": no such file");
  const uint64_t size = std::filesystem::file_size(source, e);
  std::vector<uint8_t> head(kKindProbeLength);
  {
    RealFileIo realIo;
    FileReader in(io ? *io : realIo, source, OpenMode::ReadingLinked);
    if (in.error() < 0) return systemError(in.error(), "READ " + source.string());
    const long n = in.read(head.data(), head.size());
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  const std::string name = cleanName(source);
  if (std::string why = refusalOf(name, head, size); !why.empty())
    return fileError(file_error::DamagedFile, name + ": " + why);
  return FileStatus::success();
}

// A damaged index is refused before anything is copied. If the index cannot be written after the
// copy, the new bytes stay in the folder without an entry until sweep takes them.
FileStatus AttachmentStore::attach(FileId file, uint32_t place, const std::filesystem::path& source,
                                   Attachment* added) {
  if (!takesAttachments(file) || place == 0) return fileError(file_error::RecordNotAvailable, "RECORD NOT AVAILABLE");
  if (FileStatus s = indexStatus(file); !s.ok()) return s;
  if (FileStatus s = checkSource(source, &io_); !s.ok()) return s;
  const std::string name = cleanName(source);
  Attachment a;
  a.place = place;
  a.name = name;
  // Has a value here, because checkSource cleaned the name in the same way and refused one of no
  // known kind.
  a.kind = *kindOfName(name);
  ClockReading now = clock_.now();
  // The index holds whole seconds, so the entry kept in memory equals the one read back later.
  now.hundredths -= now.hundredths % 100;
  a.added = now;
  if (FileStatus s = store(source, a); !s.ok()) return s;
  std::vector<Attachment> entries = index(file).live();
  const auto named = [&](const std::string& n) {
    return std::find_if(entries.begin(), entries.end(), [&](const Attachment& x) { return x.place == place && x.name == n; });
  };
  // The same name with the same bytes on the same record is already attached: the entry there is
  // returned and the index is not written.
  if (auto same = named(a.name); same != entries.end() && same->sha256 == a.sha256) {
    if (added) *added = *same;
    return FileStatus::success();
  }
  // Each try starts from the first name, so a second and third "tv.jpg" with other bytes become
  // "tv-2.jpg" and "tv-3.jpg", not "tv-2-3.jpg".
  for (int n = 2; named(a.name) != entries.end(); ++n) a.name = numberedName(name, n);
  // Kept in place order, so that a register's listing needs no sort.
  const auto after = std::upper_bound(entries.begin(), entries.end(), place,
                                      [](uint32_t p, const Attachment& x) { return p < x.place; });
  entries.insert(after, a);
  if (FileStatus s = writeIndex(file, std::move(entries)); !s.ok()) return s;
  if (added) *added = a;
  return FileStatus::success();
}

FileStatus AttachmentStore::detach(FileId file, uint32_t place, std::string_view name) {
  if (FileStatus s = indexStatus(file); !s.ok()) return s;
  std::vector<Attachment> entries = index(file).live();
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const Attachment& x) { return x.place == place && x.name == name; });
  if (it == entries.end()) return fileError(file_error::RecordNotFound, "NO ATTACHMENT NAMED " + std::string(name));
  entries.erase(it);
  return writeIndex(file, std::move(entries));
}

FileStatus AttachmentStore::recordRemoved(FileId file, uint32_t place) {
  FileStatus s = dropEntries(file, [place](uint32_t p) { return p != place; });
  if (!s.ok() && takesAttachments(file)) index(file).voided.insert(place);
  return s;
}

FileStatus AttachmentStore::dropEntries(FileId file, const std::function<bool(uint32_t)>& isLive) {
  if (!takesAttachments(file)) return FileStatus::success();
  if (FileStatus s = indexStatus(file); !s.ok()) return s;
  std::vector<Attachment> entries = index(file).live();
  std::map<uint32_t, bool> live;
  const auto gone = [&](const Attachment& a) {
    // isLive is asked once for a place, however many attachments it has; later entries take the
    // answer kept in the map.
    auto [it, fresh] = live.try_emplace(a.place, false);
    if (fresh) it->second = isLive(a.place);
    return !it->second;
  };
  const auto end = std::remove_if(entries.begin(), entries.end(), gone);
  // The sizes differ when voided places are still in the file: with 5 entries and 1 of them void,
  // live() gives 4, and the index is written to be rid of the void one although nothing new is
  // gone.
  if (end == entries.end() && entries.size() == index(file).entries.size()) return FileStatus::success();
  entries.erase(end, entries.end());
  return writeIndex(file, std::move(entries));
}

std::vector<std::filesystem::path> AttachmentStore::storedFiles() const {
  std::vector<std::filesystem::path> out;
  std::error_code e;
  for (const auto& entry : std::filesystem::directory_iterator(directory_ / kAttachmentFolder, e))
    out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Removes copies that an attach left unfinished and stored files named by no index. It must not
// run while an attach is copying or has yet to write its index, as that attach would lose its
// file.
FileStatus AttachmentStore::sweep() {
  std::vector<std::string> named;
  for (FileId file : {FileId::Items, FileId::Valuable, FileId::Papers}) {
    // An index that cannot be read might name any stored file: nothing is removed.
    if (!indexStatus(file).ok()) return FileStatus::success();
    for (const Attachment& a : all(file)) named.push_back(bytesPath(a).filename().string());
  }
  std::sort(named.begin(), named.end());
  bool removed = false;
  for (const std::filesystem::path& p : storedFiles()) {
    const std::string name = p.filename().string();
    const bool cutOff = name.ends_with(kIncoming);
    // A file whose name is not in the stored form, such as a kept original, is left alone.
    const bool stored = !hashOfStoredName(std::string(kAttachmentFolder) + "/" + name).empty();
    if (!cutOff && (!stored || std::binary_search(named.begin(), named.end(), name))) continue;
    if (const int r = io_.remove(p); r < 0) return systemError(r, "REMOVE " + name);
    removed = true;
  }
  if (removed && syncWrites_) {
    if (const int r = io_.syncDirectory(directory_ / kAttachmentFolder); r < 0)
      return systemError(r, "REMOVE THE ATTACHMENTS NO RECORD NAMES");
  }
  // An index write cut off before its rename leaves a ".new" file behind; failing to remove one is
  // ignored, as the next write uses the same name.
  for (FileId file : {FileId::Items, FileId::Valuable, FileId::Papers}) {
    std::error_code e;
    std::filesystem::remove(directory_ / (attachmentIndexName(file) + ".new"), e);
  }
  return FileStatus::success();
}

FileStatus forgetDeletedRecords(AttachmentStore& store, RecordFile& file) {
  const FileId id = file.def().id;
  // A damaged index is check's to repair; nothing can be dropped from it safely here.
  if (!takesAttachments(id) || !store.indexStatus(id).ok()) return FileStatus::success();
  FileStatus failed;
  // A place is dropped only when the record file says RecordNotFound. With places 3, 4 and 9,
  // where 4 is not found and 9 gives another error, 4 is dropped and 9 is kept; the error of 9 is
  // returned unless writing the index failed, which comes first.
  FileStatus s = store.dropEntries(id, [&](uint32_t place) {
    file.getByNumber(place);
    if (file.errorCode() == file_error::None) return true;
    if (file.errorCode() != file_error::RecordNotFound && failed.ok()) failed = {file.errorCode(), file.errorText()};
    return file.errorCode() != file_error::RecordNotFound;  // unreadable is not gone
  });
  file.getByNumber(0);
  return s.ok() ? failed : s;
}

}  // namespace domira
