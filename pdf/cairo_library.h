// Inside the PDF library: what its parts make with cairo, gathered by its entry point.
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

std::unique_ptr<PdfRenderer> cairoRenderer(const Paper& paper, PdfSink sink, const std::string& title);
std::array<uint32_t, 256> cairoPrinterFontGlyphs();
std::unique_ptr<PdfDocument> cairoDocument(const Paper& paper, PdfSink sink, const std::string& title);

}  // namespace domira
