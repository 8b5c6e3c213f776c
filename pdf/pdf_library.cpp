#include "pdf/pdf_library.h"

#include "pdf/pdf_renderer.h"

namespace domira {

const PdfLibrary& pdfLibrary() {
  // Loaded once and never unloaded; a failed load is tried again at the next PDF.
  static const PdfLibrary* const library =
      &moduleObject<PdfLibrary>("libdomira-pdf.so", kPdfLibraryEntry, "PDF library");
  return *library;
}

std::unique_ptr<PdfRenderer> makePdfRenderer(const Paper& paper, PdfSink sink, const std::string& title) {
  return pdfLibrary().renderer(paper, std::move(sink), title);
}

std::array<uint32_t, 256> printerFontGlyphs() { return pdfLibrary().printerFontGlyphs(); }

}  // namespace domira
