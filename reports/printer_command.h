// Running a printer's command: `/bin/sh -c COMMAND` reading the report on its standard
// input, its own output thrown away so that it cannot draw over the screen.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "pc/printer.h"

namespace domira {

// Starts the command reading from `input`; -1 when it could not be started.
pid_t startPrinterCommand(const std::string& command, int input);
// Waits for the command to end; its wait status.
int waitForPrinterCommand(pid_t pid);
// The fault of a command that ended with this wait status; none when it succeeded.
std::optional<PrinterFault> commandFault(const std::string& command, int status);

}  // namespace domira
