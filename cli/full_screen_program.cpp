#include "cli/full_screen_program.h"

#include <cstdio>
#include <exception>
#include <new>

#include "cli/command.h"
#include "context/program_context.h"
#include "context/program_end.h"
#include "context/program_files.h"
#include "pc/clock.h"
#include "pc/terminal_console.h"
#include "printers/printer_port.h"
#include "shell/startup.h"

namespace domira::cli {

namespace {

// Runs the program on the console; the files are closed on every way out of it.
void run(Console& console, const std::filesystem::path& dataDirectory) {
  SystemClock clock;
  auto printer = printerFromEnvironment(programFilesOf(dataDirectory));
  ProgramContext ctx(Platform{console, clock, *printer}, dataDirectory);
  // Its next start then need not read through the files this one read and found sound.
  for (const FileDef& def : kFiles) ctx.file(def.id).noteIdentitiesAtEnd();
  struct FilesClosedAtEnd {
    ProgramContext& ctx;
    ~FilesClosedAtEnd() {
      for (const FileDef& def : kFiles) ctx.file(def.id).close();
      ctx.attachments.sweep();
    }
  } closer{ctx};
  try {
    DOMIRA(ctx);
  } catch (const ProgramQuit&) {
  } catch (const ConsoleQuit&) {
  }
}

}  // namespace

int runFullScreenProgram(const DataDirectory& dataDirectory) {
  std::unique_ptr<TerminalConsole> console;
  try {
    console = TerminalConsole::start();
  } catch (const std::exception& e) {
    message(stderr, e.what());
    return kExitFailed;
  }
  try {
    run(*console, dataDirectory());
  } catch (const std::bad_alloc&) {
    console.reset();
    message(stderr, "out of memory: the program stopped; every save it said was done is kept");
    return kExitFailed;
  } catch (const BadPrinterSetting& e) {
    console.reset();
    message(stderr, e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    console.reset();  // the message goes to the terminal as it was found
    message(stderr, e.what());
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace domira::cli
