#include "pdf/packed_pdf_surface.h"

#include <cairo-pdf.h>

namespace domira {

PackedPdfSurface::PackedPdfSurface(PdfSink sink, double width, double height, const std::string& title)
    : packer_(std::move(sink)) {
  surface_ = cairo_pdf_surface_create_for_stream(take, this, width, height);
  cairo_pdf_surface_restrict_to_version(surface_, CAIRO_PDF_VERSION_1_5);
  if (!title.empty()) cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "DOMIRA");
}

PackedPdfSurface::~PackedPdfSurface() {
  if (surface_) cairo_surface_destroy(surface_);
}

cairo_status_t PackedPdfSurface::take(void* closure, const unsigned char* data, unsigned int length) {
  auto* self = static_cast<PackedPdfSurface*>(closure);
  if (self->fault_) return CAIRO_STATUS_WRITE_ERROR;
  try {
    self->packer_.write(std::string_view(reinterpret_cast<const char*>(data), length));
  } catch (...) {
    self->fault_ = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

void PackedPdfSurface::rethrowFault() {
  if (fault_) std::rethrow_exception(fault_);
}

void PackedPdfSurface::pageDone() {
  rethrowFault();
  packer_.flush();
}

void PackedPdfSurface::finish() {
  cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  rethrowFault();
  packer_.finish();
}

}  // namespace domira
