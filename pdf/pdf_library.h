// The PDF library: everything that draws a PDF (cairo, and through it fontconfig,
// freetype, pixman and the X11 libraries cairo is built with) lives in a module of its
// own, libdomira-pdf.so (pc/program_module.h), loaded the first time a PDF is made, so
// that the program's start, --version and every command that makes no PDF load none of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/paper.h"
#include "pdf/pdf_sink.h"

namespace domira {

class PdfDocument;
class PdfRenderer;

// What the library gives: one object that makes the documents.
class PdfLibrary {
 public:
  virtual std::unique_ptr<PdfRenderer> renderer(const Paper& paper, PdfSink sink, const std::string& title) const = 0;
  virtual std::array<uint32_t, 256> printerFontGlyphs() const = 0;
  // Throws PrinterFontMissing when the document's font is not installed.
  virtual std::unique_ptr<PdfDocument> document(const Paper& paper, PdfSink sink, const std::string& title) const = 0;

 protected:
  ~PdfLibrary() = default;
};

// The library's one exported function, by this name.
inline constexpr const char* kPdfLibraryEntry = "domiraPdfLibrary";
using PdfLibraryEntry = const PdfLibrary* (*)();

// Loads the library once for the process. Throws PdfLibraryMissing, naming where it looked.
const PdfLibrary& pdfLibrary();

}  // namespace domira
