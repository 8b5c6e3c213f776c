/*
 * Opens a record file for a command and decides, before any record is read, whether the file can
 * be used as it stands, must be mended first or has to be refused. The CommandFile constructor
 * picks the file system, looks at the journal when mending is refused, opens the engine's file and
 * turns its error code into a present file, an absent one or CommandFailed. The journal helpers
 * use a ChangeJournal of their own, so they can run before or after the engine opens the file.
 * Commands then work through file() and call check() after an operation, and the destructor closes
 * the file.
 */
#include "exchange/register_files.h"

#include "attachments/attachment_store.h"
#include "data/layouts.h"
#include "exchange/failure.h"
#include "files/change_journal.h"
#include "pc/file_io.h"

namespace domira::exchange {

ChangeJournal::State journalStateOf(const FileDef& def, const std::filesystem::path& directory) {
  ReadingFileIo io;
  ChangeJournal journal(io);
  ChangeJournal::State state = ChangeJournal::State::Missing;
  // A journal that cannot be opened counts as Unreadable, which needsWritingText treats like one
  // left in use.
  if (!journal.open(directory / siblingName(def, ".JNL"), state).ok()) return ChangeJournal::State::Unreadable;
  return state;
}

std::string needsWritingText(const FileDef& def, const std::filesystem::path& directory, int openingError) {
  const std::string name(def.diskName);
  const std::string where = directory.string() + " cannot be written";
  const ChangeJournal::State journal = journalStateOf(def, directory);
  // The journal comes before the opening error: when changes are waiting to be made again, a key
  // file to rebuild is not the first thing to report.
  if (journal == ChangeJournal::State::InUse || journal == ChangeJournal::State::Unreadable)
    return name + " needs recovery (its last run did not end normally; the next start, or any command, where the "
                  "directory can be written makes its noted changes again), and " + where;
  if (openingError == file_error::RebuildKeys) return "the key file of " + name + " must be rebuilt, and " + where;
  if (openingError == file_error::FileNotFound) return name + " is missing and cannot be made: " + where;
  return {};
}

namespace {

// What must be mended before the file is opened without changing it, or "".
std::string mendingDue(const FileDef& def, const std::filesystem::path& directory, FileIo* io) {
  RealFileIo real;
  ChangeJournal journal(io ? *io : real);
  ChangeJournal::State state = ChangeJournal::State::Missing;
  if (!journal.open(directory / siblingName(def, ".JNL"), state).ok()) return {};  // the open says why
  if (state == ChangeJournal::State::InUse || state == ChangeJournal::State::Unreadable)
    return "the last run that changed it did not end normally";
  return {};
}

std::string mendFirst(const std::string& name, const std::string& why) {
  return name + " must be mended first: " + why +
         "; the next start of domira, or domira check --repair, mends it (nothing was changed)";
}

}  // namespace

// A given `io` wins; otherwise a directory that can be written gets null and one that cannot gets
// reading_. file_ keeps working through that pointer, so reading_ must stay declared before it:
// members are built in that order and destroyed in reverse.
CommandFile::CommandFile(const FileDef& def, const std::filesystem::path& directory, Missing missing, std::FILE* err,
                         FileIo* io, Mending mending)
    : file_(def, directory, io ? io : canWriteIn(directory) ? nullptr : &reading_) {
  const std::string name = file_.diskName();
  // This must come before open(), which may itself make the noted changes again.
  if (mending == Mending::Refused)
    if (const std::string why = mendingDue(def, directory, io); !why.empty()) throw CommandFailed(mendFirst(name, why));
  file_.open();
  // A missing file that may stay absent is left to the switch, which returns with present_ false.
  // An empty text also goes on to the switch, which reports the plain error.
  if (!io && !canWriteIn(directory) && file_.errorCode() != file_error::None &&
      !(file_.errorCode() == file_error::FileNotFound && missing == Missing::Absent))
    if (const std::string why = needsWritingText(def, directory, file_.errorCode()); !why.empty())
      throw CommandFailed(why);
  switch (file_.errorCode()) {
    case file_error::None:
      present_ = true;
      forgetDeleted(directory);
      return;
    case file_error::FileNotFound:
      if (missing == Missing::Absent) return;
      file_.create();
      if (file_.errorCode() != file_error::None) throw CommandFailed("cannot create " + name + ": " + file_.errorText());
      present_ = true;
      return;
    case file_error::RebuildKeys:
      // The journal can be in order while the key file is not, and that shows only after open(),
      // so Refused is tested a second time here.
      if (mending == Mending::Refused) throw CommandFailed(mendFirst(name, "its key file must be rebuilt"));
      file_.build();
      if (file_.errorCode() != file_error::None)
        throw CommandFailed("cannot rebuild the key file of " + name + ": " + file_.errorText());
      message(err, "rebuilt the key file of " + name);
      present_ = true;
      forgetDeleted(directory);
      return;
    default: throw CommandFailed("cannot open " + name + ": " + file_.errorText());
  }
}

void CommandFile::forgetDeleted(const std::filesystem::path& directory) {
  AttachmentStore store(directory);
  if (FileStatus s = forgetDeletedRecords(store, file_); !s.ok())
    throw CommandFailed("cannot open the attachments of " + file_.diskName() + ": " + s.text);
}

// A constructor that throws does not lead here; then file_ is cleaned up by its own destructor
// alone.
CommandFile::~CommandFile() { file_.close(); }

void CommandFile::check(const char* doing) {
  if (file_.errorCode() != file_error::None)
    throw CommandFailed("cannot " + std::string(doing) + " " + file_.diskName() + ": " + file_.errorText());
}

}  // namespace domira::exchange
