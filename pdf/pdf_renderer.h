// The virtual printer: reads a report's byte stream as the dot-matrix printer the layouts
// were made for reads it, and draws the pages as a PDF. 10 characters to the inch, 17.1
// in condensed print (ESC SI on, ESC DC2 off), 6 lines to the inch; CR goes to the first
// column, LF one line down, FF to the next sheet, and every other byte prints as its code
// page 437 character. A line longer than the carriage goes on at the start of the next
// line, and line feeds past the form length go on to the next sheet, as on continuous
// paper.
//
// Pages are drawn and handed to the sink as they are finished, so a long report takes no
// more memory than a short one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pdf/paper.h"

namespace domira {

// Takes the PDF's bytes as they are made. It must take them all: a printer that cannot
// pass them on at once keeps them for later.
using PdfSink = std::function<void(std::string_view)>;

// The printer's font is not installed.
struct PrinterFontMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PdfRenderer {
 public:
  // Throws PrinterFontMissing.
  PdfRenderer(const Paper& paper, PdfSink sink, const std::string& title = {});
  ~PdfRenderer();
  PdfRenderer(const PdfRenderer&) = delete;
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  void print(std::string_view bytes);
  // Ejects the last sheet when anything is printed on it (a document has at least one
  // page), then ends the document.
  void finish();
  int pagesDone() const;

 private:
  class Drawing;
  std::unique_ptr<Drawing> drawing_;
};

// The glyph of each code page 437 byte in the printer's font, 0 where the font has none.
// Throws PrinterFontMissing.
std::array<uint32_t, 256> printerFontGlyphs();

}  // namespace domira
