// A fresh program for a test: a temporary data directory, a scripted keyboard, the
// virtual screen, a captured printer and a fixed clock (22 December 2026, 10:30).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/program_context.h"
#include "pc/clock.h"
#include "pc/headless_console.h"
#include "pc/printer.h"

namespace domira::testing {

// The screens went round without reading a key: the program would hang here.
struct KeylessLoop : std::runtime_error {
  KeylessLoop() : std::runtime_error("the screens go round without reading a key") {}
};

// The whole of a file (empty when it cannot be read), and a file written anew.
std::string contentsOf(const std::filesystem::path& path);
std::vector<uint8_t> fileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TestProgram {
 public:
  // With no device, the captured printer is used.
  explicit TestProgram(FileIo* io = nullptr, PrinterDevice* device = nullptr);
  ~TestProgram();

  TempDirectory dir;
  HeadlessConsole console;
  FixedClock clock{ClockReading{{2026, 12, 22}, 3780000}};
  CapturedPrinter printer;
  ProgramContext ctx;

  // Opens (creating) all eight files as the start-up does.
  void openFiles();
  // Runs a procedure until it returns (true) or waits for a key the script does not
  // give (false).
  bool run(const std::function<void(ProgramContext&)>& procedure);
};

}  // namespace domira::testing
