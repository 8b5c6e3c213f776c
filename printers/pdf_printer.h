// The PDF printers: each report run becomes one PDF, drawn by the virtual printer as the
// bytes come. "pdf:DIR" writes a new file in DIR for each run, named by the report and
// the time it started (home-inventory-20261222-101500.pdf); "pdf:FILE.pdf" writes the
// file anew for each run; "pdf|COMMAND" gives each run's PDF to the command on its
// standard input. Lists go on the sheets given, labels one page per label. Files are
// readable and writable by their owner only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pc/file_io.h"
#include "pc/output_place.h"
#include "pc/printer.h"
#include "pdf/paper.h"

namespace domira {

struct PdfDestination {
  enum class Kind { Directory, File, Command };
  Kind kind;
  std::string where;  // the directory, the file or the command
};

// The sheets a DOMIRA_PAPER value names: "letter" (or nothing) or "a4", in any case.
// Throws BadPrinterSetting for any other.
Paper paperNamed(std::string_view name);

// A PATH ending in ".pdf" is a file, any other a directory.
PdfDestination pdfPath(std::string path);

// A PDF file never replaces one of `own` (a fault when it would). Every byte, flush and
// rename of the PDF goes through `io` (the real file system when null), which outlives
// the printer.
std::unique_ptr<PrinterDevice> pdfPrinter(PdfDestination destination, const Paper& sheets, const OwnFiles& own,
                                          FileIo* io = nullptr);

}  // namespace domira
