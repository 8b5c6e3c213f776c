/*
 * Compares the indexes of three registers with the files in the attachment folder, and mends the
 * differences on request. checkAttachments reads the disk and fills an AttachmentFindings;
 * repairAttachments takes those findings and does not look for faults itself, so they must come
 * from a check of the same directory with no change in between. It rewrites the indexes concerned
 * first, then keeps and removes stored files, so a repair cut off between the two can leave files
 * that no index names, which the next check reports.
 */
#include "attachments/attachment_check.h"

#include <algorithm>
#include <set>

#include "attachments/attachment_store.h"
#include "files/kept_original.h"
#include "files/write_whole.h"
#include "pc/file_handle.h"

namespace domira {

namespace {
constexpr FileId kRegisters[] = {FileId::Items, FileId::Valuable, FileId::Papers};

std::string storedName(const AttachmentStore& store, const Attachment& a) {
  return std::string(kAttachmentFolder) + "/" + store.bytesPath(a).filename().string();
}

// Keeps `file` beside itself and says where.
std::string kept(FileIo& io, const std::filesystem::path& dir, const std::string& file, Clock& clock, bool& ok) {
  std::filesystem::path copy;
  const FileStatus s = keepOriginal(io, dir / file, clock.now(), copy);
  ok = s.ok();
  if (!ok) return "cannot keep " + file + ": " + s.text;
  return file + " is kept as " + std::filesystem::relative(copy, dir).string();
}
}  // namespace

std::vector<std::string> AttachmentFindings::lines() const {
  std::vector<std::string> out;
  for (const std::string& index : damagedIndexes)
    out.push_back(index + ": damaged (changed from outside or cut short); the lines that can be read are kept");
  for (const Entry& e : faulty)
    out.push_back(e.index + ": record " + std::to_string(e.place) + ", attachment " + e.name + ": " + e.stored +
                  (e.missing ? " is missing" : " is damaged (its bytes do not have the hash its name says)"));
  for (const std::string& u : unreferenced) out.push_back(u + ": no record names this attachment file");
  return out;
}

AttachmentFindings checkAttachments(const std::filesystem::path& dataDirectory) {
  AttachmentFindings found;
  AttachmentStore store(dataDirectory);
  std::set<std::string> named;
  std::set<std::string> hashed;  // stored files found whole already
  for (const FileId file : kRegisters) {
    const std::string index = attachmentIndexName(file);
    if (!store.indexStatus(file).ok()) found.damagedIndexes.push_back(index);
    for (const Attachment& a : store.all(file)) {
      const std::string stored = storedName(store, a);
      // Noted before the file is looked at, so a damaged file that an entry names is not reported
      // a second time as unreferenced.
      named.insert(stored);
      std::error_code e;
      if (!std::filesystem::is_regular_file(store.bytesPath(a), e)) {
        found.faulty.push_back({index, a.place, a.name, stored, true});
        continue;
      }
      // Several entries can share one stored file, and a whole one is hashed once. A damaged one
      // is not remembered, so each further entry that names it is reported too, which the repair
      // needs to take them all out.
      if (hashed.count(stored)) continue;
      if (sha256OfFile(store.bytesPath(a)) != a.sha256) {
        found.faulty.push_back({index, a.place, a.name, stored, false});
        continue;
      }
      hashed.insert(stored);
    }
  }
  for (const std::filesystem::path& p : store.storedFiles()) {
    const std::string name = std::string(kAttachmentFolder) + "/" + p.filename().string();
    if (name.find(".damaged-") != std::string::npos) continue;  // a kept original
    if (!named.count(name)) found.unreferenced.push_back(name);
  }
  return found;
}

std::vector<std::string> repairAttachments(const std::filesystem::path& dataDirectory, const AttachmentFindings& found,
                                           Clock& clock) {
  std::vector<std::string> done;
  RealFileIo io;
  for (const FileId file : kRegisters) {
    const std::string index = attachmentIndexName(file);
    const bool damaged = std::count(found.damagedIndexes.begin(), found.damagedIndexes.end(), index) > 0;
    const bool faulty = std::any_of(found.faulty.begin(), found.faulty.end(),
                                    [&](const AttachmentFindings::Entry& e) { return e.index == index; });
    if (!damaged && !faulty) continue;
    bool ok = true;
    done.push_back(kept(io, dataDirectory, index, clock, ok));
    // Without a kept copy of the original the index is left as it was.
    if (!ok) continue;
    AttachmentStore store(dataDirectory);
    // all() gives the lines that could be read even when the index is damaged. The store's own
    // writeIndex refuses a damaged index, so the new one is written here.
    std::vector<Attachment> entries = store.all(file), keptEntries;
    for (const Attachment& a : entries) {
      // The name is compared as well as the place, so a record's other attachments stay in the
      // index when one of them is faulty.
      const bool bad = std::any_of(found.faulty.begin(), found.faulty.end(), [&](const AttachmentFindings::Entry& e) {
        return e.index == index && e.place == a.place && e.name == a.name;
      });
      if (bad) done.push_back(index + ": took " + a.name + " off record " + std::to_string(a.place));
      else keptEntries.push_back(a);
    }
    // Written as the store writes an index: whole, flushed, then renamed into place.
    const std::string text = indexText(keptEntries);
    const std::filesystem::path fresh = dataDirectory / (index + ".new");
    const int fd = io.open(fresh, OpenMode::Fresh);
    FileHandle owned(io, fd);
    FileStatus s = fd < 0 ? systemError(fd, "WRITE " + index) : writeWhole(io, fd, text.data(), text.size(), 0, "WRITE " + index);
    if (s.ok() && io.sync(fd) < 0) s = systemError(-EIO, "WRITE " + index);
    owned.close();
    if (s.ok() && io.rename(fresh, dataDirectory / index) < 0) s = systemError(-EIO, "WRITE " + index);
    if (s.ok()) io.syncDirectory(dataDirectory);
    done.push_back(s.ok() ? index + ": written anew with " + std::to_string(keptEntries.size()) + " attachment(s)"
                          : "cannot write " + index + ": " + s.text);
  }
  std::set<std::string> moved;
  const auto keepAndRemove = [&](const std::string& stored) {
    // Two entries can name one stored file; insert tells whether this is the first call for it, so
    // it is kept and removed once.
    if (!moved.insert(stored).second) return;
    std::error_code e;
    if (!std::filesystem::exists(dataDirectory / stored, e)) return;
    bool ok = true;
    done.push_back(kept(io, dataDirectory, stored, clock, ok));
    // Removed only when its copy was kept; if keeping failed, the line just added says so and the
    // file stays.
    if (ok && io.remove(dataDirectory / stored) == 0) done.push_back(stored + ": taken away");
  };
  for (const AttachmentFindings::Entry& e : found.faulty)
    if (!e.missing) keepAndRemove(e.stored);
  for (const std::string& u : found.unreferenced) keepAndRemove(u);
  if (!moved.empty()) io.syncDirectory(dataDirectory / kAttachmentFolder);
  return done;
}

}  // namespace domira
