// The one program context: everything the procedures share. The record buffers (inside
// the files), ACTION, MESSAGE, PAGE_NO and LINE_NO live here, with the console, clock and
// printer underneath, so that a test can make a fresh context and run procedures on it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "context/screen_state.h"
#include "data/layouts.h"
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

  RecordFile& file(FileId id) { return *files_[static_cast<size_t>(id)]; }
  RecordBuffer& record(FileId id) { return file(id).buffer(); }

  CellScreen screen;  // what the user sees
  ScreenState screens;

  int16_t ACTION = 0;  // 1 add, 2 change, 3 delete, 4 pick; 0 when done
  std::string MESSAGE = std::string(30, ' ');
  int PAGE_NO = 0;
  int LINE_NO = 0;
  DisplaySlots slots = builtInDisplaySlots();

 private:
  std::array<std::unique_ptr<RecordFile>, kFileCount> files_;
};

}  // namespace domira
