// The photos of the attachments as pixels, for their preview: a JPEG with its EXIF
// orientation honoured, a PNG, a HEIC (its own rotation and mirroring applied), each made
// small as it is read when it is far larger than a preview needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "attachments/attachment_kinds.h"

namespace domira {

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
  bool empty() const { return width == 0 || height == 0; }
};

// The picture in `path` of `kind`, upright; `error` says why it cannot be read when the
// result is empty. `atLeast` is the width in pixels below which it is not made smaller.
Pixels readPicture(const std::filesystem::path& path, AttachmentKind kind, std::string& error, int atLeast = 640);

// The EXIF orientation (1 to 8) of a JPEG's APP1 segment bytes, 1 when it has none.
int exifOrientation(const uint8_t* app1, size_t length);
// The pixels turned and mirrored from `orientation` to upright.
Pixels upright(Pixels in, int orientation);

}  // namespace domira
