// The printer the program prints to, chosen by the environment variable DOMIRA_PRINTER:
// a path appends the bytes to that file or device, "|command" pipes each report run into
// the command, and when it is unset the bytes are appended to DOMIRA.PRN in the data
// directory.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "pc/printer.h"

namespace domira {

// Where the bytes go when DOMIRA_PRINTER is unset or empty.
inline constexpr std::string_view kDefaultPrinterFile = "DOMIRA.PRN";

// The default file is in `dataDirectory` (the current directory when it is empty).
std::unique_ptr<PrinterDevice> printerFromEnvironment(const std::filesystem::path& dataDirectory = {});
// The printer a DOMIRA_PRINTER value names ("" for the default file).
std::unique_ptr<PrinterDevice> printerFor(std::string_view setting, const std::filesystem::path& dataDirectory = {});

}  // namespace domira
