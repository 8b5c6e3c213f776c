// What every PDF the library makes is written to, and why one cannot be made.
#pragma once

#include <functional>
#include <stdexcept>
#include <string_view>

#include "pc/program_module.h"

namespace domira {

// Takes the PDF's bytes as they are made. It must take them all: a printer that cannot
// pass them on at once keeps them for later.
using PdfSink = std::function<void(std::string_view)>;

// The printer's font is not installed.
struct PrinterFontMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The PDF library is not where the program was installed, or cannot be loaded.
using PdfLibraryMissing = ModuleMissing;

}  // namespace domira
