/*
 * Reads JPEG, PNG and HEIC files into RGBA pixels through libjpeg, libpng and libheif, and encodes
 * such pixels as a PNG in memory. The readers report a failure by empty pixels and a message, the
 * encoder by an empty vector. A JPEG is scaled down while decoding and then turned by upright, so
 * callers get it the right way up. Rows are packed without padding throughout, which the encoder
 * relies on as well.
 */
#include "attachments/picture_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>

namespace domira {
namespace {

// jpegFailed gets from libjpeg only the address of mgr and casts it to this struct, so mgr has to
// come first.
struct JpegFailure {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr c) {
  auto* f = reinterpret_cast<JpegFailure*>(c->err);
  (*c->err->format_message)(c, f->message);
  // Returning would let libjpeg carry on after a fatal error; the jump lands in readJpeg's failure
  // branch instead.
  std::longjmp(f->jump, 1);
}

}  // namespace

Pixels readJpeg(const std::filesystem::path& path, std::string& error, int atLeast) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return error = "cannot be opened", Pixels{};
  jpeg_decompress_struct d;
  JpegFailure failure;
  // The error manager must be in place before jpeg_create_decompress, which can already report an
  // error through it.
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
  // Has to precede jpeg_read_header, which otherwise skips the APP1 segments that the orientation
  // is read from.
  jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d, TRUE);
  for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) orientation = exifOrientation(m->data, m->data_length);
  d.out_color_space = JCS_EXT_RGBA;
  // The decoder scales by 1/2, 1/4 or 1/8 almost for free: a 12-megapixel photo is read
  // at a preview's size.
  d.scale_num = 1;
  // With atLeast 640, a width of 3000 is halved to 1500 and then 750, but not to 375, so the
  // picture is read at a quarter. A width under 1280 is not reduced.
  d.scale_denom = 1;
  while (d.scale_denom < 8 && static_cast<int>(d.image_width / (d.scale_denom * 2)) >= atLeast) d.scale_denom *= 2;
  jpeg_start_decompress(&d);
  out.width = static_cast<int>(d.output_width);
  out.height = static_cast<int>(d.output_height);
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  while (d.output_scanline < d.output_height) {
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
  // libpng's simplified interface needs the struct zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return error = image.message, Pixels{};
  image.format = PNG_FORMAT_RGBA;
  Pixels out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed end to end, as Pixels holds them.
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
  heif_error e = heif_context_read_from_file(ctx, path.c_str(), nullptr);
  if (e.code == heif_error_Ok) e = heif_context_get_primary_image_handle(ctx, &handle);
  if (e.code == heif_error_Ok) e = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  if (e.code == heif_error_Ok) {
    // stride is the length of a decoded row in libheif's memory, which can be more than width * 4;
    // copying the plane in one piece would then shear the picture.
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    out.width = heif_image_get_width(image, heif_channel_interleaved);
    out.height = heif_image_get_height(image, heif_channel_interleaved);
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
      std::memcpy(&out.rgba[static_cast<size_t>(y) * out.width * 4], data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(out.width) * 4);
  } else {
    // Gives the caller a text even when libheif supplies no message.
    error = e.message ? e.message : "cannot be read";
  }
  if (image) heif_image_release(image);
  if (handle) heif_image_handle_release(handle);
  heif_context_free(ctx);
  return out;
}

std::vector<uint8_t> pngOf(const Pixels& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.width);
  image.height = static_cast<png_uint_32>(pixels.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only finds how many bytes the PNG needs and puts the number in
  // size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.rgba.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.rgba.data(), 0, nullptr)) return {};
  // The second call sets size to the bytes it wrote, and the vector is cut to that.
  out.resize(size);
  return out;
}

}  // namespace domira
