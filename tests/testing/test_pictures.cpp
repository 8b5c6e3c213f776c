/*
 * Makes pictures from code: a JPEG goes row by row through libjpeg, while a PNG is put together by
 * hand around zlib's compressed data and checksums. The pixels follow from the arguments alone, so
 * the same call gives the same picture.
 */
#include "testing/test_pictures.h"

#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace domira::testing {
namespace {

void bigEndian32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

}  // namespace

void writeJpeg(const std::filesystem::path& file, int width, int height, unsigned seed, int orientation) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + file.string());
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  // The error manager must be in place before jpeg_create_compress, which may already report
  // through it.
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 92, TRUE);
  jpeg_start_compress(&c, TRUE);
  if (orientation != 1) {
    // Exif, a big-endian TIFF header and one directory of one entry: the orientation.
    std::string exif("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    // The value is two bytes, high byte first, padded to the four of its field; the last four
    // zeros say that no further directory follows.
    exif += static_cast<char>(0);
    exif += static_cast<char>(orientation);
    exif += std::string("\0\0\0\0\0\0", 6);
    jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      static_cast<unsigned>(exif.size()));
  }
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (size_t x = 0; x < row.size(); ++x) {
      seed = seed * 1103515245u + 12345u;
      // `x` counts bytes, not pixels. The seed's top four bits add 0 to 15: at x = 70, y = 10 the
      // gradient is (10 + 2) * 3 = 36, so the byte is 36 to 51.
      row[x] = static_cast<JSAMPLE>((x / 7 + static_cast<size_t>(y) / 5) * 3 + (seed >> 28));
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(out);
}

void writePng(const std::filesystem::path& file, int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) raw += {static_cast<char>(x * 255 / width), static_cast<char>(y * 255 / height), '\x80'};
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  // `size` goes in as the room available and comes back as the length used, to which the buffer is
  // then cut.
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum covers type and data: for IHDR that is
    // 13 and 17 bytes.
    bigEndian32(png, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    bigEndian32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                 static_cast<uInt>(body.size()))));
  };
  std::string header;
  bigEndian32(header, static_cast<uint32_t>(width));
  bigEndian32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\0\0\0", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", "");
  std::ofstream(file, std::ios::binary) << png;
}

}  // namespace domira::testing
