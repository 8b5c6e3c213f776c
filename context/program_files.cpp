/*
 * Decides whether a file name belongs to the program, and hands that test to OwnFiles for a given
 * directory.
 */
#include "context/program_files.h"

#include "attachments/attachment_store.h"
#include "data/layouts.h"
#include "files/own_files.h"

namespace domira {

bool isProgramFileName(std::string_view name) {
  if (isOwnFileName(name) || name == kAttachmentFolder) return true;
  // The own-file test above sees the name with its suffix still on.
  if (name.ends_with(".new")) name.remove_suffix(4);  // an index being written anew
  for (const FileDef& def : kFiles)
    if (takesAttachments(def.id) && name == attachmentIndexName(def.id)) return true;
  return false;
}

OwnFiles programFilesOf(const std::filesystem::path& directory) { return OwnFiles(directory, isProgramFileName); }

}  // namespace domira
