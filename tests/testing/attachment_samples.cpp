/*
 * Builds small attachment files in memory as byte vectors. The JPEG is encoded by libjpeg one row
 * at a time, with the orientation segment put in ahead of the pixels; the PNG is painted and
 * encoded by cairo; the HEIC head and the PDF are fixed bytes. No state is kept between calls, so
 * a sample depends on its arguments alone, and writeSample stores whatever bytes it is handed.
 */
#include "testing/attachment_samples.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <jpeglib.h>

#include <cairo.h>

namespace domira::testing {

namespace {
// An APP1 segment holding an EXIF block with one tag, the orientation (0x0112).
std::vector<uint8_t> exifOrientation(int orientation) {
  // The entry's value field is four bytes wide and a two-byte number sits at its front, so
  // orientation 6 is stored as 0, 6, 0, 0.
  std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8,  // big-endian, first IFD at 8
                               0, 1,                           // one entry
                               0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<uint8_t>(orientation), 0, 0,
                               0, 0, 0, 0};  // no next IFD
  std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  return app1;
}
}  // namespace

std::vector<uint8_t> sampleJpeg(int width, int height, int shade, int orientation) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With `out` null the library allocates the buffer itself and replaces it as the image grows; it
  // outlives the compressor and has to be freed here.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
  if (orientation) {
    const std::vector<uint8_t> app1 = exifOrientation(orientation);
    jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division: at width 16 columns 0 to 7 take `shade` and 8 to 15 are blue; at width 1
      // there is no left half.
      const bool left = x < width / 2;
      row[x * 3] = static_cast<uint8_t>(left ? shade : 0);
      row[x * 3 + 1] = static_cast<uint8_t>(left ? 0 : 0);
      row[x * 3 + 2] = static_cast<uint8_t>(left ? 0 : 220);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  // Flushes the last bytes; `out` and `size` are final only after this.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

std::vector<uint8_t> samplePng(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0.7, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::vector<uint8_t> bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void* into, const unsigned char* data, unsigned int length) {
        auto* v = static_cast<std::vector<uint8_t>*>(into);
        v->insert(v->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

std::vector<uint8_t> sampleHeicHead() {
  // Made at its full length first: growing a vector made from a list draws a false
  // -Warray-bounds from GCC 12 at -O3.
  constexpr uint8_t kBox[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                              'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
  // The box gives its own size as 24, the length of kBox; the other 176 bytes stay zero.
  std::vector<uint8_t> b(200, 0);
  std::copy(std::begin(kBox), std::end(kBox), b.begin());
  return b;
}

std::vector<uint8_t> samplePdf() {
  const std::string pdf =
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
  return {pdf.begin(), pdf.end()};
}

std::filesystem::path writeSample(const std::filesystem::path& dir, const std::string& name,
                                  const std::vector<uint8_t>& bytes) {
  const std::filesystem::path path = dir / name;
  // The stream is a temporary, closed at the end of this statement, before the path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

}  // namespace domira::testing
