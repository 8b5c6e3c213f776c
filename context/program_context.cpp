/*
 * Builds the context that the procedures share, with one RecordFile for each entry of kFiles, all
 * on the same directory, file layer and clock.
 */
#include "context/program_context.h"

#include "context/display_slots.h"

namespace domira {

DisplaySlots builtInDisplaySlots() {
  return {utf8ToCp437(DOMIRA_SLOT_IDENTIFICATION), utf8ToCp437(DOMIRA_SLOT_FIRST_NAME),
          utf8ToCp437(DOMIRA_SLOT_SECOND_NAME), utf8ToCp437(DOMIRA_SLOT_TELEPHONE)};
}

ProgramContext::ProgramContext(Platform platform, std::filesystem::path dataDirectory)
    : console(platform.console),
      clock(platform.clock),
      printer(platform.printer),
      dataDirectory(std::move(dataDirectory)),
      fileIo(platform.fileIo),
      directoryLock(platform.fileIo),
      attachments(this->dataDirectory, platform.fileIo, &platform.clock) {
  for (int i = 0; i < kFileCount; ++i) {
    // file() indexes by the FileId's value, so the order of kFiles must match that enum.
    files_[static_cast<size_t>(i)] = std::make_unique<RecordFile>(kFiles[i], this->dataDirectory, platform.fileIo);
    files_[static_cast<size_t>(i)]->useClock(clock);
  }
}

bool ProgramContext::checkFilesFurther() {
  for (const auto& file : files_)
    if (file->checkSome()) return true;
  return false;
}

}  // namespace domira
