// Every command of the command line, in the order --help lists them.
#pragma once

#include <memory>
#include <vector>

#include "cli/command.h"

namespace domira::cli {

std::vector<std::unique_ptr<Command>> allCommands();

}  // namespace domira::cli
