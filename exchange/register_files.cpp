#include "exchange/register_files.h"

#include "attachments/attachment_store.h"
#include "exchange/failure.h"

namespace domira::exchange {

CommandFile::CommandFile(const FileDef& def, const std::filesystem::path& directory, Missing missing, std::FILE* err,
                         FileIo* io)
    : file_(def, directory, io) {
  const std::string name = file_.diskName();
  file_.open();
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

CommandFile::~CommandFile() { file_.close(); }

void CommandFile::check(const char* doing) {
  if (file_.errorCode() != file_error::None)
    throw CommandFailed("cannot " + std::string(doing) + " " + file_.diskName() + ": " + file_.errorText());
}

}  // namespace domira::exchange
