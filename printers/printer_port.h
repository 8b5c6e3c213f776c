// The printer the program prints to, chosen by the environment variable DOMIRA_PRINTER:
// a path appends the bytes to that file or device, "|command" pipes each report into
// the command, "pdf:PATH" and "pdf|command" make a PDF of each report (pdf_printer.h) on
// the paper DOMIRA_PAPER names ("letter", the default, or "a4"), and when it is unset the
// bytes are appended to DOMIRA.PRN in the data directory.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "pc/file_io.h"
#include "pc/output_place.h"
#include "pc/printer.h"

namespace domira {

// Where the bytes go when DOMIRA_PRINTER is unset or empty.
inline constexpr std::string_view kDefaultPrinterFile = "DOMIRA.PRN";

// The default file is in the data directory of `dataDirectory` (the current directory
// when there is none), never followed through a link; no printer writes onto one of its
// own files (a fault when it would). Both throw BadPrinterSetting for a paper they do
// not know and for a setting that names no command or no place ("|", "pdf|", "pdf:").
std::unique_ptr<PrinterDevice> printerFromEnvironment(const OwnFiles& dataDirectory = {});
// The printer a DOMIRA_PRINTER value names ("" for the default file), on the paper a
// DOMIRA_PAPER value names; a file or PDF is written through `io` (the real file system
// when null), which outlives the printer.
std::unique_ptr<PrinterDevice> printerFor(std::string_view setting, const OwnFiles& dataDirectory = {},
                                          std::string_view paper = "", FileIo* io = nullptr);

}  // namespace domira
