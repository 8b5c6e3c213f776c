// The full-screen program over the terminal, as it runs when no command is given.
#pragma once

#include "cli/command_line.h"

namespace domira::cli {

// Runs DOMIRA on the terminal over the data directory; returns the exit code.
int runFullScreenProgram(const DataDirectory& dataDirectory);

}  // namespace domira::cli
