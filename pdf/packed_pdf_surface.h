// A cairo PDF surface whose output is packed (object_stream_packer.h) on its way to the
// sink, titled and signed as every PDF of the program.
#pragma once

#include <exception>
#include <string>

#include "pdf/object_stream_packer.h"

// As cairo.h declares it, so that this header needs no cairo to be read.
typedef struct _cairo_surface cairo_surface_t;

namespace domira {

class PackedPdfSurface {
 public:
  PackedPdfSurface(PdfSink sink, double width, double height, const std::string& title);
  ~PackedPdfSurface();
  PackedPdfSurface(const PackedPdfSurface&) = delete;
  PackedPdfSurface& operator=(const PackedPdfSurface&) = delete;

  cairo_surface_t* get() const { return surface_; }
  // A fault met while cairo wrote, which could not pass through cairo: thrown here, after
  // the call to cairo that wrote.
  void rethrowFault();
  // After a page: rethrows a fault, and gives the sink what is packed of the page.
  void pageDone();
  // Ends the document: cairo's last objects, then the packer's.
  void finish();

 private:
  friend struct PackedPdfSurfaceWriter;

  ObjectStreamPacker packer_;
  std::exception_ptr fault_;
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace domira
