/*
 * Copies the attachments of three registers into a folder tree, one folder per record below one
 * per register. A target in the data directory is refused before anything is created. Each
 * register's index is then checked and its attachments are walked in the store's order, a new
 * folder starting whenever the record number changes. This relies on the attachments of one record
 * standing next to each other. The first failure throws CommandFailed, and copies already made
 * stay where they are.
 */
#include "cli/attachment_export.h"

#include <algorithm>
#include <set>

#include "attachments/attachment_store.h"
#include "cli/record_selector.h"
#include "data/layouts.h"
#include "exchange/registers.h"

namespace domira::cli {

namespace {
// A folder name from a key text: a "/" between or inside values would make a folder of
// its own, and a name of dots alone would climb.
std::string folderNameOf(std::string key, uint32_t place) {
  std::string out;
  for (size_t i = 0; i < key.size(); ++i) {
    // "TELEVISION / DEN" becomes "TELEVISION - DEN", while the lone slash of "A/C" gives "A_C".
    // The loop's own step adds the third character to the two skipped here.
    if (key.compare(i, 3, " / ") == 0) {
      out += " - ";
      i += 2;
    } else {
      out += key[i] == '/' ? '_' : key[i];
    }
  }
  // This also catches an empty key, which has no character other than a dot: at place 7 both ""
  // and ".." become "record 7".
  if (out.find_first_not_of('.') == std::string::npos) out = "record " + std::to_string(place);
  return out;
}
}  // namespace

// True when `folder` is the data directory or lies inside it, links followed.
bool isInside(const std::filesystem::path& folder, const std::filesystem::path& dataDirectory) {
  std::error_code e;
  // The weak form accepts a path whose last parts do not exist yet, as the target may not. The
  // second call overwrites e, so a failure of this one is told by the empty base.
  const std::filesystem::path base = std::filesystem::weakly_canonical(dataDirectory, e);
  const std::filesystem::path at = std::filesystem::weakly_canonical(folder, e);
  if (e || base.empty()) return false;
  // Compared part by part, not as text: /home/data2 is not inside /home/data, but /home/data
  // itself and /home/data/x are.
  const auto [stop, unused] = std::mismatch(base.begin(), base.end(), at.begin(), at.end());
  return stop == base.end();
}

void exportAttachments(const CommandRun& run, const std::filesystem::path& into) {
  // The copies go beside the records, never among the program's own files.
  if (isInside(into, run.dataDirectory))
    throw CommandFailed("cannot export into " + into.string() + ": it is in the data directory");
  std::error_code e;
  std::filesystem::create_directories(into, e);
  if (e) throw CommandFailed("cannot make " + into.string() + ": " + e.message());
  AttachmentStore store(run.dataDirectory);
  size_t copied = 0;
  for (const FileId id : {FileId::Items, FileId::Valuable, FileId::Papers}) {
    if (FileStatus s = store.indexStatus(id); !s.ok()) throw CommandFailed(s.text);
    const std::vector<Attachment> all = store.all(id);
    if (all.empty()) continue;
    exchange::CommandFile records(fileDef(id), run.dataDirectory, exchange::CommandFile::Missing::Absent, run.err);
    std::set<std::string> used;
    std::filesystem::path folder;
    // 0 means no record yet, so that the first attachment opens a folder; no record may have that
    // number.
    uint32_t place = 0;
    for (const Attachment& a : all) {
      if (a.place != place) {
        place = a.place;
        records.file().getByNumber(place);
        records.check("read");
        std::string name = folderNameOf(keyText(records.file().buffer()), place);
        // Different keys can give one folder name, as "A/C" and "A_C" do; the later one gets its
        // record number added, so their files stay apart.
        if (!used.insert(name).second) name += " (record " + std::to_string(place) + ")";
        folder = into / std::string(exchange::registerName(id)) / name;
        std::filesystem::create_directories(folder, e);
        if (e) throw CommandFailed("cannot make " + folder.string() + ": " + e.message());
      }
      if (const auto refused = run.own.refusal(folder / a.name)) throw CommandFailed(*refused);
      // Overwriting lets an export be repeated into the same folder.
      std::filesystem::copy_file(store.bytesPath(a), folder / a.name, std::filesystem::copy_options::overwrite_existing, e);
      if (e) throw CommandFailed("cannot copy " + a.name + " into " + folder.string() + ": " + e.message());
      ++copied;
    }
  }
  message(run.err, "exported " + std::to_string(copied) + " attachment" + (copied == 1 ? "" : "s") + " into " +
                       into.string());
}

}  // namespace domira::cli
