// The one program context: everything the procedures share. The record buffers (inside
// the files), ACTION, MESSAGE, PAGE_NO and LINE_NO live here, with the console, clock and
// printer underneath, so that a test can make a fresh context and run procedures on it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "attachments/attachment_store.h"
#include "context/screen_state.h"
#include "data/layouts.h"
#include "files/directory_lock.h"
#include "files/record_file.h"
#include "pc/cell_screen.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/printer.h"

namespace domira {

// The four display texts of the main menu, fixed when the program is built.
struct DisplaySlots {
  std::string identification;  // up to 10
  std::string firstName;       // up to 30
  std::string secondName;      // up to 30
  std::string telephone;       // up to 14
};

DisplaySlots builtInDisplaySlots();

// The requests that ACTION carries from a list to the form it calls (and back: Done when
// the form has written the record or a pick list has chosen one). Other values pass
// through untouched.
namespace action {
enum Code : int16_t { Done = 0, Add = 1, Change = 2, Delete = 3, Pick = 4 };
}  // namespace action

// What the program runs on. The context owns none of it: whoever makes the context (the
// program's main, a test, a benchmark) owns all four and keeps them alive until the context
// is gone. The file layer must outlive the context's record files too, since their
// destructors close their files through it; the clock is handed to every record file for
// the time of the last change in its header.
struct Platform {
  Console& console;
  Clock& clock;
  PrinterDevice& printer;
  FileIo* fileIo = nullptr;  // null: the real file system
};

class ProgramContext {
 public:
  ProgramContext(Platform platform, std::filesystem::path dataDirectory);

  Console& console;
  Clock& clock;
  PrinterDevice& printer;
  const std::filesystem::path dataDirectory;
  FileIo* const fileIo;  // what the files of the directory are read and written through; null: the real one

  DirectoryLock directoryLock;  // taken by the start-up before the first file is touched

  RecordFile& file(FileId id) { return *files_[static_cast<size_t>(id)]; }
  RecordBuffer& record(FileId id) { return file(id).buffer(); }
  // One step of the files' checks left for a moment when no key waits
  // (RecordFile::checkSome()); true while some remain.
  bool checkFilesFurther();

  // The photos and receipts of the records (attachments/attachment_store.h).
  AttachmentStore attachments;

  CellScreen screen;  // what the user sees
  ScreenState screens;

  int16_t ACTION = action::Done;
  std::string MESSAGE = std::string(30, ' ');
  int PAGE_NO = 0;
  int LINE_NO = 0;
  DisplaySlots slots = builtInDisplaySlots();

 private:
  std::array<std::unique_ptr<RecordFile>, kFileCount> files_;
};

}  // namespace domira
