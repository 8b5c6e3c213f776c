// The printer the program prints to, chosen by the environment variable DOMIRA_PRINTER:
// a path appends the bytes to that file or device, "|command" pipes each report run into
// the command, and when it is unset the bytes are appended to DOMIRA.PRN in the current
// directory.
#pragma once

#include <memory>

#include "pc/printer.h"

namespace domira {

std::unique_ptr<PrinterDevice> printerFromEnvironment();

}  // namespace domira
