// The picture library: the readers of JPEG, PNG and HEIC photos (libjpeg, libpng, libheif
// and the codecs it brings) and chafa's drawing of them (with glib beneath it), in a module
// of its own, libdomira-pictures.so (pc/program_module.h), loaded the first time a picture
// is read, so that the start and every command load none of it.
//
// picture.h, cell_preview.h and terminal_picture.h are what the program calls; they hand
// the work to this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "attachments/cell_preview.h"
#include "attachments/picture.h"

namespace domira {

class PictureLibrary {
 public:
  // As readPicture, for a JPEG, PNG or HEIC.
  virtual Pixels read(const std::filesystem::path& path, AttachmentKind kind, std::string& error,
                      int atLeast) const = 0;
  // As cellPreview.
  virtual CellPicture cells(const Pixels& pixels, int cols, int rows) const = 0;
  // The cells the picture takes within `cols` x `rows` at its own aspect, a cell twice as
  // high as wide; a small picture is made larger to fill them.
  virtual void fit(const Pixels& pixels, int& cols, int& rows) const = 0;
  // The picture as a PNG file's bytes, empty when it cannot be made.
  virtual std::vector<uint8_t> png(const Pixels& pixels) const = 0;
  // The picture over `cols` x `rows` cells as sixels, with the escape sequences around them.
  virtual std::string sixels(const Pixels& pixels, int cols, int rows) const = 0;

 protected:
  ~PictureLibrary() = default;
};

// The module's one exported function, by this name.
inline constexpr const char* kPictureLibraryEntry = "domiraPictureLibrary";

// Loads the module once for the process; a failed load is tried again at the next
// picture. Throws ModuleMissing, naming where it looked and why it failed.
const PictureLibrary& pictureLibrary();

}  // namespace domira
