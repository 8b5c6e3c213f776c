// The virtual printer: reads a report's byte stream as the dot-matrix printer the layouts
// were made for reads it, and draws the pages as a PDF. 10 characters to the inch, 17.1
// in condensed print (ESC SI on, ESC DC2 off), 6 lines to the inch; CR goes to the first
// column, LF one line down, FF to the next sheet, and every other byte prints as its code
// page 437 character. A line longer than the carriage goes on at the start of the next
// line, and line feeds past the form length go on to the next sheet, as on continuous
// paper.
//
// Pages are drawn and handed to the sink as they are finished, so a long report takes no
// more memory than a short one. The drawing is done by the PDF library (pdf_library.h),
// loaded when the first renderer is made.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/paper.h"
#include "pdf/pdf_sink.h"

namespace domira {

class PdfRenderer {
 public:
  virtual ~PdfRenderer() = default;
  virtual void print(std::string_view bytes) = 0;
  // Ejects the last sheet when anything is printed on it (a document has at least one
  // page), then ends the document.
  virtual void finish() = 0;
  virtual int pagesDone() const = 0;
};

// Throws PdfLibraryMissing and PrinterFontMissing.
std::unique_ptr<PdfRenderer> makePdfRenderer(const Paper& paper, PdfSink sink, const std::string& title = {});

// The glyph of each code page 437 byte in the printer's font, 0 where the font has none.
// Throws PdfLibraryMissing and PrinterFontMissing.
std::array<uint32_t, 256> printerFontGlyphs();

}  // namespace domira
