/*
 * Two views of the files are kept side by side: `names_` follows what the running program sees,
 * while `sureNames_` and `sure_` hold what a power cut can no longer undo, with `pending_` as the
 * ordered difference. Changing calls act on the real files first and are added to `pending_` once
 * they succeed; a flush takes a crash point, then moves the changes it covers into the sure state.
 * A file is known by its index in `sure_`, so it stays the same file through a rename. Later,
 * cutsOf chooses which pending changes survive and rebuild replays them.
 */
#include "testing/recording_file_io.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace domira::testing {

namespace {
constexpr uint64_t kSector = 512;

SharedBytes bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Paths are normalised as text only, so "a/./b" and "a/b" give one key, while a relative and an
// absolute path to one file give two.
std::string key(const std::filesystem::path& path) { return path.lexically_normal().string(); }
std::string parentOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

void writeInto(Bytes& file, uint64_t offset, const uint8_t* bytes, size_t count) {
  if (file.size() < offset + count) file.resize(offset + count, 0);
  std::copy(bytes, bytes + count, file.begin() + static_cast<ptrdiff_t>(offset));
}

// The pieces of a write that fall in one 512-byte sector each: {offset within the write, length}.
std::vector<std::pair<size_t, size_t>> sectorsOf(const FileChange& w) {
  std::vector<std::pair<size_t, size_t>> pieces;
  for (size_t at = 0; at < w.bytes->size();) {
    // Each piece ends at the next multiple of 512 or at the write's end: 600 bytes at offset 500
    // give {0, 12}, {12, 512} and {524, 76}.
    const uint64_t end = std::min<uint64_t>((w.offset + at) / kSector * kSector + kSector, w.offset + w.bytes->size());
    const size_t length = static_cast<size_t>(end - w.offset - at);
    pieces.emplace_back(at, length);
    at += length;
  }
  return pieces;
}

Bytes changed(const SharedBytes& was) { return was ? *was : Bytes{}; }

void applyData(SharedBytes& file, const FileChange& c, const std::vector<bool>* sectors = nullptr) {
  // Works on a copy, because crash points share the old bytes and must keep them; a null pointer
  // counts as an empty file.
  Bytes b = changed(file);
  if (c.kind == FileChange::Kind::Truncate) {
    b.resize(c.offset, 0);
  } else if (!sectors) {
    writeInto(b, c.offset, c.bytes->data(), c.bytes->size());
  } else {
    // `sectors` has one entry per piece, so it must have been sized from sectorsOf on this same
    // change, as cutsOf does.
    const auto pieces = sectorsOf(c);
    for (size_t s = 0; s < pieces.size(); ++s)
      if ((*sectors)[s]) writeInto(b, c.offset + pieces[s].first, c.bytes->data() + pieces[s].first, pieces[s].second);
  }
  file = std::make_shared<const Bytes>(std::move(b));
}

void applyName(std::map<std::string, int>& names, const FileChange& c) {
  switch (c.kind) {
    case FileChange::Kind::Create: names[c.path] = c.file; break;
    case FileChange::Kind::Rename:
      if (const auto it = names.find(c.path); it != names.end()) {
        const int file = it->second;
        names.erase(it);
        names[c.to] = file;
      }
      break;
    case FileChange::Kind::Remove: names.erase(c.path); break;
    default: break;
  }
}
}  // namespace

std::string PowerCut::describe() const {
  std::string s = "changes kept:";
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i]) s += " " + std::to_string(i) + (static_cast<int>(i) == tornChange ? "(torn)" : "");
  return s;
}

// A path seen for the first time has its present bytes read and taken as sure, so callers must ask
// before they change the real file. Returns -1 when nothing is there; symlink_status does not
// follow a link, so a dangling one still counts as there.
int RecordingFileIo::fileOf(const std::filesystem::path& path) {
  const std::string k = key(path);
  if (const auto it = names_.find(k); it != names_.end()) return it->second;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return -1;
  const int file = static_cast<int>(sure_.size());
  sure_.push_back(bytesOf(path));
  names_[k] = sureNames_[k] = file;
  return file;
}

void RecordingFileIo::adopt(const std::filesystem::path& directory) {
  for (const auto& e : std::filesystem::directory_iterator(directory))
    if (e.is_regular_file() && recorded(e.path())) fileOf(e.path());
}

int RecordingFileIo::open(const std::filesystem::path& path, OpenMode mode) {
  if (!recorded(path)) return RealFileIo::open(path, mode);
  // Looked up before the real open, which may create the file: afterwards a new file would pass
  // for one that was already there and sure.
  const int existing = fileOf(path);
  const int fd = RealFileIo::open(path, mode);
  if (fd < 0) return fd;
  int file = existing;
  if (existing >= 0 && mode == OpenMode::Fresh) {
    pending_.push_back({FileChange::Kind::Truncate, existing, key(path), {}, 0, nullptr});
  } else if (existing < 0) {
    // A new file starts with no sure bytes, and its name goes into `names_` alone; `sureNames_`
    // gets it when the directory is flushed.
    file = static_cast<int>(sure_.size());
    sure_.push_back(std::make_shared<const Bytes>());
    names_[key(path)] = file;
    pending_.push_back({FileChange::Kind::Create, file, key(path), {}, 0, nullptr});
  }
  open_[fd] = file;
  return fd;
}

int RecordingFileIo::close(int fd) {
  // Forgotten before the real close, after which the system may give the same number to another
  // file. Pending changes stay, since closing makes nothing sure.
  open_.erase(fd);
  return RealFileIo::close(fd);
}

long RecordingFileIo::write(int fd, const void* from, size_t count, uint64_t offset) {
  const long n = RealFileIo::write(fd, from, count, offset);
  if (const auto it = open_.find(fd); n > 0 && it != open_.end()) {
    const auto* p = static_cast<const uint8_t*>(from);
    // Records the n bytes that were written, not the count asked for, and copies them because the
    // caller may reuse its buffer.
    pending_.push_back({FileChange::Kind::Write, it->second, {}, {}, offset,
                        std::make_shared<const Bytes>(p, p + n)});
  }
  return n;
}

int RecordingFileIo::truncate(int fd, uint64_t length) {
  const int r = RealFileIo::truncate(fd, length);
  if (const auto it = open_.find(fd); r == 0 && it != open_.end())
    pending_.push_back({FileChange::Kind::Truncate, it->second, {}, {}, length, nullptr});
  return r;
}

int RecordingFileIo::sync(int fd) {
  // Taken first, so that the point still holds as pending the changes this flush is about to make
  // sure.
  crashPoint();
  const auto it = open_.find(fd);
  if (it == open_.end()) return RealFileIo::sync(fd);
  const int file = it->second;
  // The predicate folds each data change of this file into its sure bytes as well as dropping it.
  // Name changes stay pending, so a flushed file can still lack its name after a cut.
  std::erase_if(pending_, [&](const FileChange& c) {
    if (c.isName() || c.file != file) return false;
    applyData(sure_[static_cast<size_t>(file)], c);
    return true;
  });
  return 0;
}

int RecordingFileIo::syncDirectory(const std::filesystem::path& directory) {
  crashPoint();
  const std::string dir = key(directory);
  std::erase_if(pending_, [&](const FileChange& c) {
    if (!c.isName() || parentOf(c.path) != dir) return false;
    applyName(sureNames_, c);
    return true;
  });
  return 0;
}

int RecordingFileIo::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!recorded(from) || !recorded(to)) return RealFileIo::rename(from, to);
  const int file = fileOf(from);
  // Called for its effect: a file already at the target is read while it is still there, so a cut
  // that loses the rename can bring it back.
  fileOf(to);
  const int r = RealFileIo::rename(from, to);
  if (r == 0 && file >= 0) {
    names_.erase(key(from));
    names_[key(to)] = file;
    pending_.push_back({FileChange::Kind::Rename, file, key(from), key(to), 0, nullptr});
  }
  return r;
}

int RecordingFileIo::remove(const std::filesystem::path& path) {
  if (!recorded(path)) return RealFileIo::remove(path);
  // The slot in `sure_` outlives the removal, so indices stay valid and a cut that loses the
  // removal can restore the bytes.
  const int file = fileOf(path);
  const int r = RealFileIo::remove(path);
  if (r == 0 && file >= 0) {
    names_.erase(key(path));
    pending_.push_back({FileChange::Kind::Remove, file, key(path), {}, 0, nullptr});
  }
  return r;
}

void RecordingFileIo::crashPoint() {
  // Copying `sure_` copies pointers, not bytes; later flushes replace the pointers in `sure_` and
  // leave this point as it was.
  CrashPoint p{tag_, sureNames_, sure_, pending_, {}};
  std::set<std::string> directories;
  for (const auto& [path, file] : names_) directories.insert(parentOf(path));
  const CrashPoint* last = points_.empty() ? nullptr : &points_.back();
  for (const std::string& dir : directories) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (recorded(e.path())) continue;
      SharedBytes now = bytesOf(e.path());
      const std::string k = key(e.path());
      // The same bytes as at the last point are shared with it.
      if (last) {
        if (const auto it = last->keys.find(k); it != last->keys.end() && *it->second == *now) now = it->second;
      }
      p.keys[k] = now;
    }
  }
  points_.push_back(std::move(p));
}

std::vector<PowerCut> RecordingFileIo::cutsOf(const CrashPoint& point, int subsets, int torn, std::mt19937_64& random) {
  const size_t n = point.pending.size();
  std::vector<PowerCut> cuts;
  for (size_t k = 0; k <= n; ++k) {
    PowerCut c;
    for (size_t i = 0; i < n; ++i) c.kept.push_back(i < k);
    cuts.push_back(std::move(c));
  }
  if (n == 0) return cuts;
  // The names changed since the directory's last flush reach the disk in order: a prefix.
  std::vector<size_t> nameChanges;
  for (size_t i = 0; i < n; ++i)
    if (point.pending[i].isName()) nameChanges.push_back(i);
  auto randomCut = [&] {
    PowerCut c;
    std::bernoulli_distribution half(0.5);
    // Each data change is kept or lost by a coin toss, then a prefix of the name changes is kept:
    // with names at 1, 4 and 6 and a draw of 2, changes 1 and 4 stay.
    for (size_t i = 0; i < n; ++i) c.kept.push_back(!point.pending[i].isName() && half(random));
    const size_t names = std::uniform_int_distribution<size_t>(0, nameChanges.size())(random);
    for (size_t j = 0; j < names; ++j) c.kept[nameChanges[j]] = true;
    return c;
  };
  for (int i = 0; i < subsets; ++i) cuts.push_back(randomCut());
  std::vector<size_t> multiSector;
  for (size_t i = 0; i < n; ++i)
    if (point.pending[i].kind == FileChange::Kind::Write && sectorsOf(point.pending[i]).size() > 1) multiSector.push_back(i);
  for (int i = 0; i < torn && !multiSector.empty(); ++i) {
    PowerCut c = randomCut();
    const size_t w = multiSector[std::uniform_int_distribution<size_t>(0, multiSector.size() - 1)(random)];
    const size_t sectors = sectorsOf(point.pending[w]).size();
    // The torn write must count as kept, because rebuild skips the others before it looks at
    // sectors.
    c.kept[w] = true;
    c.tornChange = static_cast<int>(w);
    // Some sectors reach the disk and some do not.
    c.tornSectors.assign(sectors, false);
    std::bernoulli_distribution half(0.5);
    for (size_t s = 0; s < sectors; ++s) c.tornSectors[s] = half(random);
    c.tornSectors[std::uniform_int_distribution<size_t>(0, sectors - 1)(random)] = true;
    // Set last, so at least one sector is lost even when both draws pick the same one.
    c.tornSectors[std::uniform_int_distribution<size_t>(0, sectors - 1)(random)] = false;
    cuts.push_back(std::move(c));
  }
  return cuts;
}

void RecordingFileIo::rebuild(const CrashPoint& point, const PowerCut& cut, const std::filesystem::path& directory,
                              const std::filesystem::path& into) {
  std::map<std::string, int> names = point.names;
  std::vector<SharedBytes> files = point.files;
  for (size_t i = 0; i < point.pending.size(); ++i) {
    if (!cut.kept[i]) continue;
    const FileChange& c = point.pending[i];
    // Replayed in recorded order on copies. A file whose name is lost still takes its data changes
    // but is not written out below.
    if (c.isName()) applyName(names, c);
    else applyData(files[static_cast<size_t>(c.file)], c, static_cast<int>(i) == cut.tornChange ? &cut.tornSectors : nullptr);
  }
  const std::string dir = key(directory);
  auto put = [&](const std::string& path, const SharedBytes& bytes) {
    std::ofstream out(into / std::filesystem::path(path).filename(), std::ios::binary | std::ios::trunc);
    if (bytes) out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  };
  for (const auto& [path, file] : names)
    if (parentOf(path) == dir) put(path, files[static_cast<size_t>(file)]);
  for (const auto& [path, bytes] : point.keys)
    if (parentOf(path) == dir) put(path, bytes);
}

}  // namespace domira::testing
