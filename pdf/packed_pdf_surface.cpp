/*
 * Feeds cairo's PDF output through the packer to the sink: cairo calls back with bytes while
 * drawing, and an exception raised there is held until pageDone, finish or rethrowFault throws it
 * from outside cairo.
 */
#include "pdf/packed_pdf_surface.h"

#include <cairo-pdf.h>

namespace domira {

// What cairo calls with each piece of the PDF it writes.
struct PackedPdfSurfaceWriter {
  static cairo_status_t take(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<PackedPdfSurface*>(closure);
    // After a first fault, later pieces are refused, so the packer never goes on past a gap and
    // the first exception is the one kept.
    if (self->fault_) return CAIRO_STATUS_WRITE_ERROR;
    try {
      self->packer_.write(std::string_view(reinterpret_cast<const char*>(data), length));
    } catch (...) {
      // Nothing may be thrown through cairo: kept, and thrown after the call that wrote.
      self->fault_ = std::current_exception();
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }
};

PackedPdfSurface::PackedPdfSurface(PdfSink sink, double width, double height, const std::string& title)
    : packer_(std::move(sink)) {
  // cairo keeps this object's address for its callbacks, so the object must not move while the
  // surface lives.
  surface_ = cairo_pdf_surface_create_for_stream(PackedPdfSurfaceWriter::take, this, width, height);
  cairo_pdf_surface_restrict_to_version(surface_, CAIRO_PDF_VERSION_1_5);
  if (!title.empty()) cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "DOMIRA");
}

PackedPdfSurface::~PackedPdfSurface() {
  // Destroying an unfinished surface can still make cairo write; packer_ is alive until this body
  // ends, but a fault met here is not rethrown.
  if (surface_) cairo_surface_destroy(surface_);
}

void PackedPdfSurface::rethrowFault() {
  if (fault_) std::rethrow_exception(fault_);
}

void PackedPdfSurface::pageDone() {
  rethrowFault();
  packer_.flush();
}

void PackedPdfSurface::finish() {
  // Finishing makes cairo write its trailer through take, which packer_.finish() needs, so the
  // fault check comes after it.
  cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
  // Cleared before anything can throw, so that the destructor does not destroy the surface a
  // second time.
  surface_ = nullptr;
  rethrowFault();
  packer_.finish();
}

}  // namespace domira
