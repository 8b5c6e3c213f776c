// The entry point of the PDF library, the one symbol it exports.
#include "pdf/cairo_library.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_library.h"
#include "pdf/pdf_renderer.h"

namespace domira {
namespace {

// Puts the cairo factories behind the PdfLibrary interface; it holds no state, so one const
// instance serves every call.
class CairoLibrary final : public PdfLibrary {
 public:
  std::unique_ptr<PdfRenderer> renderer(const Paper& paper, PdfSink sink, const std::string& title) const override {
    return cairoRenderer(paper, std::move(sink), title);
  }
  // Loads the font afresh on each call and throws PrinterFontMissing when it is not installed.
  std::array<uint32_t, 256> printerFontGlyphs() const override { return cairoPrinterFontGlyphs(); }
  std::unique_ptr<PdfDocument> document(const Paper& paper, PdfSink sink, const std::string& title) const override {
    return cairoDocument(paper, std::move(sink), title);
  }
};

}  // namespace
}  // namespace domira

// C linkage leaves the name unmangled for lookup by symbol; default visibility exports it even in
// a build that hides the rest.
extern "C" __attribute__((visibility("default"))) const domira::PdfLibrary* domiraPdfLibrary() {
  // Static, so the pointer outlives the call; the caller does not own it and must not delete it.
  static const domira::CairoLibrary library;
  return &library;
}
