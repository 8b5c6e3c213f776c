// The entry point of the picture library, the one symbol it exports.
#include "attachments/chafa_drawing.h"
#include "attachments/picture_codecs.h"
#include "attachments/picture_library.h"

namespace domira {
namespace {

// Keeps no state, so one const instance can serve every caller; each method hands its arguments
// straight to the codec or chafa function that does the work.
class Pictures final : public PictureLibrary {
 public:
  Pixels read(const std::filesystem::path& path, AttachmentKind kind, std::string& error, int atLeast) const override {
    // `atLeast` reaches only the JPEG reader, so a PNG or HEIC is decoded without that hint.
    switch (kind) {
      case AttachmentKind::Jpeg: return readJpeg(path, error, atLeast);
      case AttachmentKind::Png: return readPng(path, error);
      case AttachmentKind::Heic: return readHeic(path, error);
      case AttachmentKind::Pdf: break;
    }
    error = "a PDF has no picture to preview";
    return {};
  }
  CellPicture cells(const Pixels& pixels, int cols, int rows) const override { return chafaCells(pixels, cols, rows); }
  void fit(const Pixels& pixels, int& cols, int& rows) const override { chafaFit(pixels, cols, rows); }
  std::vector<uint8_t> png(const Pixels& pixels) const override { return pngOf(pixels); }
  std::string sixels(const Pixels& pixels, int cols, int rows) const override {
    return chafaSixels(pixels, cols, rows);
  }
};

}  // namespace
}  // namespace domira

// C linkage keeps the exported name unmangled, so it must stay equal to kPictureLibraryEntry. The
// object is built on the first call and remains owned here; callers must not delete it.
extern "C" __attribute__((visibility("default"))) const domira::PictureLibrary* domiraPictureLibrary() {
  static const domira::Pictures library;
  return &library;
}
