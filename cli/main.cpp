// The program: the command line over the terminal's standard streams.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/full_screen_program.h"

int main(int argc, char** argv) {
  // A write past the file-size limit then fails with its own cause, which every writer
  // reports, instead of ending the program and losing what the user was typing.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return domira::cli::runCommandLine(arguments, std::getenv("DOMIRA_DATA"), domira::cli::runFullScreenProgram,
                                     stdout, stderr);
}
