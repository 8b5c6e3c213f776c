// The program: DOMIRA over the terminal, with the data files in the current directory.
#include <cstdio>
#include <filesystem>

#include "pc/clock.h"
#include "pc/terminal_console.h"
#include "reports/printer_port.h"
#include "services/program_context.h"
#include "services/program_end.h"
#include "shell/startup.h"

int main() {
  using namespace domira;
  auto console = TerminalConsole::start();
  SystemClock clock;
  auto printer = printerFromEnvironment();
  ProgramContext ctx(Platform{*console, clock, *printer}, std::filesystem::current_path());
  try {
    DOMIRA(ctx);
  } catch (const ProgramQuit&) {
  }
  for (const FileDef& def : kFiles) ctx.file(def.id).close();
  return 0;
}
