// The program: DOMIRA over the terminal, with the data files in the current directory.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "context/program_context.h"
#include "context/program_end.h"
#include "pc/clock.h"
#include "pc/terminal_console.h"
#include "reports/printer_port.h"
#include "shell/startup.h"

namespace {

// Runs the program on the console; the files are closed on every way out of it.
void run(domira::Console& console) {
  using namespace domira;
  SystemClock clock;
  auto printer = printerFromEnvironment();
  ProgramContext ctx(Platform{console, clock, *printer}, std::filesystem::current_path());
  struct FilesClosedAtEnd {
    ProgramContext& ctx;
    ~FilesClosedAtEnd() {
      for (const FileDef& def : kFiles) ctx.file(def.id).close();
    }
  } closer{ctx};
  try {
    DOMIRA(ctx);
  } catch (const ProgramQuit&) {
  }
}

}  // namespace

int main() {
  std::unique_ptr<domira::TerminalConsole> console;
  try {
    console = domira::TerminalConsole::start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "domira: %s\n", e.what());
    return 1;
  }
  try {
    run(*console);
  } catch (const std::exception& e) {
    console.reset();  // the message goes to the terminal as it was found
    std::fprintf(stderr, "domira: %s\n", e.what());
    return 1;
  }
  return 0;
}
