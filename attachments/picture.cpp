/*
 * Decodes a JPEG, PNG or HEIC file into tightly packed RGBA rows. readPicture picks the reader by
 * kind, and a reader that fails returns empty pixels with the cause in the error string. Only the
 * JPEG path needs exifOrientation and upright, since libheif applies a HEIC's own transformations
 * while decoding. The JPEG reader is also the only one that can shrink the picture as it reads.
 */
#include "attachments/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>

namespace domira {

namespace {

// mgr must stay the first member: libjpeg keeps only a pointer to it, and jpegFailed casts that
// pointer back to the whole struct.
struct JpegFailure {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr c) {
  auto* f = reinterpret_cast<JpegFailure*>(c->err);
  (*c->err->format_message)(c, f->message);
  // libjpeg requires that error_exit never returns, so control jumps back to the setjmp in
  // readJpeg, which cleans up.
  std::longjmp(f->jump, 1);
}

Pixels readJpeg(const std::filesystem::path& path, std::string& error, int atLeast) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return error = "cannot be opened", Pixels{};
  jpeg_decompress_struct d;
  JpegFailure failure;
  d.err = jpeg_std_error(&failure.mgr);
  failure.mgr.error_exit = jpegFailed;
  Pixels out;
  int orientation = 1;
  // Everything the jump may skip lives outside this block.
  if (setjmp(failure.jump)) {
    error = failure.message;
    jpeg_destroy_decompress(&d);
    std::fclose(in);
    return {};
  }
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, in);
  // Markers are dropped unless asked for before the header is read. The EXIF data is in APP1, and
  // 0xFFFF keeps a segment of any length whole.
  jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d, TRUE);
  for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) orientation = exifOrientation(m->data, m->data_length);
  // Set after jpeg_read_header, which puts its own defaults in the output settings.
  d.out_color_space = JCS_EXT_RGBA;
  // The decoder scales by 1/2, 1/4 or 1/8 almost for free: a 12-megapixel photo is read
  // at a preview's size.
  d.scale_num = 1;
  // Halving goes on while the width stays at least atLeast: 4000 pixels with 640 give 2000, then
  // 1000, and stop before 500, so the denominator is 4.
  d.scale_denom = 1;
  while (d.scale_denom < 8 && static_cast<int>(d.image_width / (d.scale_denom * 2)) >= atLeast) d.scale_denom *= 2;
  jpeg_start_decompress(&d);
  // The scaled size is known only once decompression has started.
  out.width = static_cast<int>(d.output_width);
  out.height = static_cast<int>(d.output_height);
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  while (d.output_scanline < d.output_height) {
    // Each row is decoded straight into its place in the buffer; jpeg_read_scanlines advances
    // output_scanline, which ends the loop.
    JSAMPROW row = &out.rgba[static_cast<size_t>(d.output_scanline) * out.width * 4];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(in);
  return upright(std::move(out), orientation);
}

Pixels readPng(const std::filesystem::path& path, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return error = image.message, Pixels{};
  // Asking for RGBA makes libpng convert palette, grey and 16-bit images, so every PNG comes out
  // as four bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  Pixels out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return {};
  }
  return out;
}

Pixels readHeic(const std::filesystem::path& path, std::string& error) {
  heif_context* ctx = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  Pixels out;
  // Each step runs only if the one before succeeded, and the first error is kept in e for the
  // message below.
  heif_error e = heif_context_read_from_file(ctx, path.c_str(), nullptr);
  if (e.code == heif_error_Ok) e = heif_context_get_primary_image_handle(ctx, &handle);
  // Decoding applies the file's own rotation and mirroring.
  if (e.code == heif_error_Ok) e = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  if (e.code == heif_error_Ok) {
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    out.width = heif_image_get_width(image, heif_channel_interleaved);
    out.height = heif_image_get_height(image, heif_channel_interleaved);
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    // libheif may pad its rows, so stride can exceed width * 4 and the rows are copied one at a
    // time.
    for (int y = 0; y < out.height; ++y)
      std::memcpy(&out.rgba[static_cast<size_t>(y) * out.width * 4], data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(out.width) * 4);
  } else {
    error = e.message ? e.message : "cannot be read";
  }
  // The pointers start null, so after a failure only what was obtained is released.
  if (image) heif_image_release(image);
  if (handle) heif_image_handle_release(handle);
  heif_context_free(ctx);
  return out;
}

// Reads four bytes in the file's own order: 00 00 00 08 is 8 when big, and 08 00 00 00 is 8 when
// not.
uint32_t read32(const uint8_t* p, bool big) {
  return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
             : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint16_t read16(const uint8_t* p, bool big) { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }

}  // namespace

int exifOrientation(const uint8_t* app1, size_t length) {
  // 14 bytes are the six of the Exif prefix and the eight of the TIFF header, the least that holds
  // the directory's offset.
  if (length < 14 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = app1 + 6;
  const size_t size = length - 6;
  const bool big = tiff[0] == 'M';
  if (!(big ? tiff[1] == 'M' : tiff[0] == 'I' && tiff[1] == 'I')) return 1;
  const uint32_t ifd = read32(tiff + 4, big);
  if (ifd + 2 > size) return 1;
  const uint16_t entries = read16(tiff + ifd, big);
  for (uint16_t i = 0; i < entries; ++i) {
    // Offsets count from the TIFF header. After a two-byte count come entries of 12 bytes, so with
    // the directory at 8 the second entry is at 8 + 2 + 12 = 22.
    const size_t at = ifd + 2 + size_t{i} * 12;
    if (at + 12 > size) return 1;
    if (read16(tiff + at, big) == 0x0112) {
      // The value sits 8 bytes into the entry, after tag, type and count. One outside 1 to 8 is
      // treated as upright.
      const int v = read16(tiff + at + 8, big);
      return v >= 1 && v <= 8 ? v : 1;
    }
  }
  return 1;
}

Pixels upright(Pixels in, int orientation) {
  if (orientation <= 1 || orientation > 8) return in;
  // Orientations 5 to 8 involve a quarter turn or a transposition, so width and height change
  // places.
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
      // Maps backwards from target to source, so each target pixel is filled once. For 6 with a 4
      // x 3 source, the target's (0, 0) comes from (0, 2): the bottom left corner moves to the top
      // left, a clockwise quarter turn.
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

// atLeast reaches only the JPEG reader; PNG and HEIC pictures come back at full size.
Pixels readPicture(const std::filesystem::path& path, AttachmentKind kind, std::string& error, int atLeast) {
  switch (kind) {
    case AttachmentKind::Jpeg: return readJpeg(path, error, atLeast);
    case AttachmentKind::Png: return readPng(path, error);
    case AttachmentKind::Heic: return readHeic(path, error);
    case AttachmentKind::Pdf: break;
  }
  error = "a PDF has no picture to preview";
  return {};
}

}  // namespace domira
