// The printer the program prints to, chosen by the environment variable DOMIRA_PRINTER:
// a path appends the bytes to that file or device, "|command" pipes each report into
// the command, "pdf:PATH" and "pdf|command" make a PDF of each report (pdf_printer.h) on
// the paper DOMIRA_PAPER names ("letter", the default, or "a4"), and when it is unset the
// bytes are appended to DOMIRA.PRN in the data directory.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "pc/printer.h"

namespace domira {

// Where the bytes go when DOMIRA_PRINTER is unset or empty.
inline constexpr std::string_view kDefaultPrinterFile = "DOMIRA.PRN";

// The default file is in `dataDirectory` (the current directory when it is empty).
// Both throw std::invalid_argument for a paper they do not know.
std::unique_ptr<PrinterDevice> printerFromEnvironment(const std::filesystem::path& dataDirectory = {});
// The printer a DOMIRA_PRINTER value names ("" for the default file), on the paper a
// DOMIRA_PAPER value names.
std::unique_ptr<PrinterDevice> printerFor(std::string_view setting, const std::filesystem::path& dataDirectory = {},
                                          std::string_view paper = "");

}  // namespace domira
