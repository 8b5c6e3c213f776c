// What the program calls of the pictures, handed to the picture library once it is loaded.
#include "attachments/picture_library.h"

#include "pc/program_module.h"

namespace domira {

const PictureLibrary& pictureLibrary() {
  static const PictureLibrary* const library =
      &moduleObject<PictureLibrary>("libdomira-pictures.so", kPictureLibraryEntry, "picture library");
  return *library;
}

Pixels readPicture(const std::filesystem::path& path, AttachmentKind kind, std::string& error, int atLeast) {
  if (!isPicture(kind)) return error = "a PDF has no picture to preview", Pixels{};
  try {
    return pictureLibrary().read(path, kind, error, atLeast);
  } catch (const ModuleMissing& e) {
    error = e.what();
    return {};
  }
}

CellPicture cellPreview(const Pixels& pixels, int cols, int rows) {
  if (pixels.empty() || cols <= 0 || rows <= 0) return {};
  // Pixels come from the library, so it is loaded already.
  return pictureLibrary().cells(pixels, cols, rows);
}

}  // namespace domira
