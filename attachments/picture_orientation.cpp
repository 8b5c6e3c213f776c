/*
 * Finds how a photo was held when taken and turns its pixels to match. exifOrientation reduces an
 * EXIF block to a number from 1 to 8, giving 1 for a block it does not recognise, and upright
 * treats 1 as nothing to do.
 */
#include "attachments/picture.h"

#include <cstring>

namespace domira {
namespace {

uint32_t read32(const uint8_t* p, bool big) {
  return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
             : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint16_t read16(const uint8_t* p, bool big) { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }

}  // namespace

int exifOrientation(const uint8_t* app1, size_t length) {
  // 14 is the 6-byte Exif mark plus the 8-byte TIFF header; offsets inside the block count from
  // the header, hence `tiff`.
  if (length < 14 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = app1 + 6;
  const size_t size = length - 6;
  const bool big = tiff[0] == 'M';
  if (!(big ? tiff[1] == 'M' : tiff[0] == 'I' && tiff[1] == 'I')) return 1;
  const uint32_t ifd = read32(tiff + 4, big);
  if (ifd + 2 > size) return 1;
  const uint16_t entries = read16(tiff + ifd, big);
  for (uint16_t i = 0; i < entries; ++i) {
    const size_t at = ifd + 2 + size_t{i} * 12;
    if (at + 12 > size) return 1;
    if (read16(tiff + at, big) == 0x0112) {
      // The value sits 8 bytes into the 12-byte entry, after tag, type and count.
      const int v = read16(tiff + at + 8, big);
      return v >= 1 && v <= 8 ? v : 1;
    }
  }
  return 1;
}

Pixels upright(Pixels in, int orientation) {
  if (orientation <= 1 || orientation > 8) return in;
  // Orientations 5 to 8 exchange the axes. With 6, a 4 x 3 source becomes 3 x 4, and output (0, 0)
  // takes source (0, 2), the bottom-left pixel: a clockwise quarter turn.
  const bool swaps = orientation >= 5;
  Pixels out;
  out.width = swaps ? in.height : in.width;
  out.height = swaps ? in.width : in.height;
  out.rgba.resize(in.rgba.size());
  const int W = in.width, H = in.height;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      // The source pixel that lands at (x, y) for each EXIF orientation.
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = W - 1 - x; break;
        case 3: sx = W - 1 - x, sy = H - 1 - y; break;
        case 4: sy = H - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = H - 1 - x; break;
        case 7: sx = W - 1 - y, sy = H - 1 - x; break;
        case 8: sx = W - 1 - y, sy = x; break;
      }
      std::memcpy(&out.rgba[(static_cast<size_t>(y) * out.width + x) * 4],
                  &in.rgba[(static_cast<size_t>(sy) * W + sx) * 4], 4);
    }
  return out;
}

}  // namespace domira
