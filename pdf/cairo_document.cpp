// The free-form document drawn with cairo, inside the PDF library: JPEG photos go in as
// they are (cairo's MIME data), PNG through cairo, HEIC decoded with libheif, the pages
// of a PDF drawn by poppler.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <libheif/heif.h>
#include <poppler.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "pdf/cairo_library.h"
#include "pdf/packed_pdf_surface.h"
#include "pdf/pdf_document.h"

namespace domira {
namespace {

// The one family all text is set in; the constructor throws when cairo would draw with another.
constexpr const char* kFace = "DejaVu Sans";

enum class PictureKind { None, Jpeg, Png, Heic };

// Judged by the first 12 bytes, never by the file's extension. A file that cannot be read or is
// shorter than that is None.
PictureKind pictureKindOf(const std::filesystem::path& file) {
  std::array<unsigned char, 12> head{};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return PictureKind::None;
  if (head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) return PictureKind::Jpeg;
  if (std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return PictureKind::Png;
  // An ISO media file begins with a four-byte box size, then "ftyp". The brand after it is not
  // looked at, so whether libheif can read the file shows only in heifOpened().
  if (std::memcmp(head.data() + 4, "ftyp", 4) == 0) return PictureKind::Heic;
  return PictureKind::None;
}

// The whole file in memory, or no bytes at all when it cannot be opened, is empty or is cut short
// while being read; jpegInfo() finds no frame in an empty vector and refuses it.
std::vector<unsigned char> bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size <= 0) return bytes;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) bytes.clear();
  return bytes;
}

// What a JPEG's markers say: its size in pixels and how it is to be turned (the EXIF
// orientation, 1 to 8; 1 when there is none).
struct JpegInfo {
  int width = 0;
  int height = 0;
  int orientation = 1;
};

uint16_t bigEndian16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Looks through the first directory of the EXIF block's TIFF data for the orientation. The offsets
// come from the file, so both readers check them against size; whatever is missing or out of range
// gives 1, the picture as stored.
int exifOrientation(const unsigned char* tiff, size_t size) {
  if (size < 8) return 1;
  const bool little = tiff[0] == 'I';
  auto u16 = [&](size_t at) -> unsigned {
    return at + 2 > size ? 0 : little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  auto u32 = [&](size_t at) -> size_t {
    // An offset that cannot be read becomes size itself, at which u16() then finds 0 entries.
    return at + 4 > size ? size
                         : little ? tiff[at] | tiff[at + 1] << 8 | tiff[at + 2] << 16 | size_t{tiff[at + 3]} << 24
                                  : size_t{tiff[at]} << 24 | tiff[at + 1] << 16 | tiff[at + 2] << 8 | tiff[at + 3];
  };
  const size_t ifd = u32(4);
  const unsigned entries = u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    // A directory is a two-byte count followed by entries of 12 bytes: tag (2), type (2), number
    // of values (4), value (4). With the directory at 8, the first entry is at 10 and its value at
    // 18.
    const size_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > size) break;
    if (u16(entry) == 0x0112) {
      const unsigned value = u16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

// Goes from marker to marker without decoding anything, until the frame header gives the size. An
// orientation counts only if its segment stands before that header. Nothing is returned when the
// chain of markers breaks or the data ends first.
std::optional<JpegInfo> jpegInfo(const std::vector<unsigned char>& jpeg) {
  JpegInfo info;
  // Past the two bytes of the start-of-image marker, which has no length field.
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xff) return std::nullopt;
    const unsigned char marker = jpeg[at + 1];
    // A marker may be preceded by any number of 0xff fill bytes; they are skipped one at a time.
    if (marker == 0xff) {
      ++at;
      continue;
    }
    const size_t length = bigEndian16(&jpeg[at + 2]);
    const unsigned char* body = &jpeg[at + 4];
    // The length counts its own two bytes but not the marker's, so a segment ends at at + 2 +
    // length and a length below 2 is impossible.
    if (at + 2 + length > jpeg.size() || length < 2) return std::nullopt;
    // The 8 taken off below are the length field (2) and "Exif" with its two zero bytes (6). At
    // the smallest length let through, 16, that leaves 8 bytes, just the TIFF header.
    if (marker == 0xe1 && length >= 16 && std::memcmp(body, "Exif\0\0", 6) == 0)
      info.orientation = exifOrientation(body + 6, length - 8);
    // The frame header of any coding: baseline, extended, progressive, lossless.
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    // The body holds the sample precision (1 byte), then height (2) and width (2), height first.
    // With the length field and the component count that makes at least 8.
    if (frame && length >= 8) {
      info.height = bigEndian16(body + 1);
      info.width = bigEndian16(body + 3);
      return info.width > 0 && info.height > 0 ? std::optional(info) : std::nullopt;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// Orientations 5 to 8 turn the picture a quarter: it is seen as high as it is wide.
bool turnedAQuarter(int orientation) { return orientation >= 5; }

// The matrix that draws a picture of w x h pixels as its orientation says, into the unit
// box from (0, 0) (the picture as seen).
cairo_matrix_t orientationMatrix(int orientation, double w, double h) {
  // Seen-from-stored: each orientation's mapping of the stored pixel (x, y) to the seen one.
  cairo_matrix_t m;
  // The arguments are xx, yx, xy, yy, x0, y0: x' = xx*x + xy*y + x0 and y' = yx*x + yy*y + y0. For
  // orientation 6, x' = h - y and y' = x, so the stored top left corner (0, 0) is seen at (h, 0),
  // the top right, and the picture becomes h wide and w high.
  switch (orientation) {
    case 2: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;
    case 3: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;
    case 4: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;
    case 5: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;
    case 6: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;
    case 7: cairo_matrix_init(&m, 0, -1, -1, 0, h, w); break;
    case 8: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;
    default: cairo_matrix_init_identity(&m);
  }
  return m;
}

struct HeifContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;

// An empty pointer when libheif cannot read the file; the context is freed on either path.
HeifContext heifOpened(const std::filesystem::path& file) {
  HeifContext context(heif_context_alloc());
  if (heif_context_read_from_file(context.get(), file.c_str(), nullptr).code != heif_error_Ok) return {};
  return context;
}

// A HEIC photo decoded (libheif turns it as its file says), as a cairo surface.
cairo_surface_t* heicSurface(const std::filesystem::path& file) {
  const HeifContext context = heifOpened(file);
  if (!context) return nullptr;
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) return nullptr;
  heif_image* image = nullptr;
  const heif_error decoded = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  // Released before the result is checked, so that a failed decoding lets go of it too; the
  // decoded image does not need it.
  heif_image_handle_release(handle);
  if (decoded.code != heif_error_Ok) return nullptr;
  int stride = 0;
  const uint8_t* rgb = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  const int w = heif_image_get_width(image, heif_channel_interleaved);
  const int h = heif_image_get_height(image, heif_channel_interleaved);
  // The caller owns this surface. Its status is tested before the pixels are touched, as cairo
  // returns an error surface, not null, when it cannot make one.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (rgb && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int outStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
      // Both sides may pad their rows, each with its own stride, so every row's start is computed
      // anew.
      const uint8_t* from = rgb + static_cast<ptrdiff_t>(y) * stride;
      auto* to = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * outStride);
      // An RGB24 pixel is a 32-bit number in the machine's byte order with red in bits 16 to 23;
      // R, G, B of 0x12, 0x34, 0x56 become 0x123456.
      for (int x = 0; x < w; ++x) to[x] = uint32_t{from[3 * x]} << 16 | uint32_t{from[3 * x + 1]} << 8 | from[3 * x + 2];
    }
    // cairo must be told of pixels written behind its back, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(surface);
  }
  heif_image_release(image);
  return surface;
}

// The text with every byte that is not part of a UTF-8 character made a question mark:
// cairo draws nothing more at all after a string that is not UTF-8.
std::string validUtf8(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 0xc3 >> 5 is 6, so two bytes. A continuation byte
    // or 0xff matches none and gets 0.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool whole = length > 0 && i + length <= s.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    // Control characters become question marks as well, NUL among them, so c_str() hands cairo the
    // text to its end.
    if (whole && c >= 0x20) {
      out.append(s.substr(i, length));
      i += length;
    } else {
      out += '?';
      // Only one byte is given up, so a good character after a broken one survives: c3 41 becomes
      // "?A".
      ++i;
    }
  }
  return out;
}

// Poppler opens documents by URI, and g_filename_to_uri() takes absolute paths only. The result is
// GLib's to free, hence the copy.
std::string fileUri(const std::filesystem::path& file) {
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

// Draws everything through one cairo context onto the packed PDF surface. Pictures and PDF pages
// used on a page are kept in lists until endPage() has shown it, and marked_ tells finish()
// whether a last page is still open. Call endPage() between pages and finish() once at the end;
// finish() destroys the context, so nothing can be drawn after it.
class CairoDocument : public PdfDocument {
 public:
  CairoDocument(const Paper& paper, PdfSink sink, const std::string& title)
      : surface_(std::move(sink), paper.width, paper.height, title) {
    regular_ = cairo_toy_font_face_create(kFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    bold_ = cairo_toy_font_face_create(kFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cr_ = cairo_create(surface_.get());
    cairo_set_font_face(cr_, regular_);
    // cairo does not fail for a missing family but silently takes another, so the name of the face
    // really loaded is compared.
    if (familyOf(regular_) != kFace)
      throw PrinterFontMissing(std::string("the font ") + kFace + " is not installed (Debian package fonts-dejavu-core)");
  }

  ~CairoDocument() override {
    letGoOfPage();
    if (cr_) cairo_destroy(cr_);
    cairo_font_face_destroy(regular_);
    cairo_font_face_destroy(bold_);
  }

  void text(double x, double y, std::string_view utf8, const TextStyle& style) override {
    use(style);
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, validUtf8(utf8).c_str());
    marked_ = true;
  }

  double textWidth(std::string_view utf8, const TextStyle& style) override {
    // Sets the same face and size as text() does, so a width measured here is the one drawn. It
    // marks nothing: measuring alone does not begin a page.
    use(style);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, validUtf8(utf8).c_str(), &extents);
    return extents.x_advance;
  }

  void rule(double x1, double y1, double x2, double y2, double width) override {
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
    marked_ = true;
  }

  void shade(double x, double y, double width, double height) override {
    // The grey is set between save and restore, so that text and rules drawn later keep their own
    // colour.
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 0.88, 0.88, 0.88);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    marked_ = true;
  }

  // The size as seen, in pixels, for the caller to choose a box of the same proportions; picture()
  // fills whatever box it is given. A JPEG stored 4000 x 3000 with orientation 6 gives 3000 x
  // 4000.
  std::optional<PictureSize> pictureSize(const std::filesystem::path& file) override {
    switch (pictureKindOf(file)) {
      case PictureKind::Jpeg: {
        const auto info = jpegInfo(bytesOf(file));
        if (!info) return std::nullopt;
        const double w = info->width, h = info->height;
        return turnedAQuarter(info->orientation) ? PictureSize{h, w} : PictureSize{w, h};
      }
      case PictureKind::Png: {
        // The size is in the header chunk, right after the signature.
        std::array<unsigned char, 24> head{};
        std::ifstream in(file, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
        // After the 8-byte signature come the chunk's length (4) and its name (4), so the width
        // stands at 16 and the height at 20, both big-endian.
        auto u32 = [&](int at) { return double(uint32_t{head[at]} << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]); };
        return PictureSize{u32(16), u32(20)};
      }
      case PictureKind::Heic: {
        const HeifContext context = heifOpened(file);
        heif_image_handle* handle = nullptr;
        if (!context || heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
          return std::nullopt;
        // libheif gives these after the file's own turning, which matches what heicSurface()
        // draws.
        const PictureSize size{double(heif_image_handle_get_width(handle)), double(heif_image_handle_get_height(handle))};
        heif_image_handle_release(handle);
        return size;
      }
      case PictureKind::None: return std::nullopt;
    }
    return std::nullopt;
  }

  // False means that nothing was drawn and the page is as it was.
  bool picture(const std::filesystem::path& file, double x, double y, double width, double height) override {
    cairo_surface_t* image = nullptr;
    int orientation = 1;
    switch (pictureKindOf(file)) {
      case PictureKind::Jpeg: {
        std::vector<unsigned char> bytes = bytesOf(file);
        const auto info = jpegInfo(bytes);
        if (!info) return false;
        orientation = info->orientation;
        // A surface of one pixel that is never drawn, with the JPEG's own bytes: the PDF
        // takes those and paints them into the surface's square, which is then scaled to
        // the box. No pixel of the photo is decoded or held.
        image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        // The surface needs the bytes longer than this vector lives, so it gets a copy of its own,
        // which cairo frees with std::free when it is done.
        auto* data = static_cast<unsigned char*>(std::malloc(bytes.size()));
        if (!data) {
          cairo_surface_destroy(image);
          return false;
        }
        std::memcpy(data, bytes.data(), bytes.size());
        cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, data, bytes.size(), std::free, data);
        break;
      }
      case PictureKind::Png: image = cairo_image_surface_create_from_png(file.c_str()); break;
      case PictureKind::Heic: image = heicSurface(file); break;
      case PictureKind::None: return false;
    }
    // The two loaders fail differently: heicSurface() may give null, the PNG loader a surface in
    // an error state, which has to be destroyed too.
    if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
      if (image) cairo_surface_destroy(image);
      return false;
    }
    // The source in its own units (pixels, or the JPEG's one square), turned as it is seen.
    const double w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const bool turned = turnedAQuarter(orientation);
    const double seenW = turned ? h : w, seenH = turned ? w : h;
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // The last transformation set is the first applied to a point: the picture is turned in its
    // own units, scaled to the box, then moved to (x, y). A PNG of 400 x 300 in a box of 200 x 150
    // is scaled by 0.5; a JPEG's one square is scaled by 200 and 150.
    cairo_scale(cr_, width / seenW, height / seenH);
    const cairo_matrix_t turn = orientationMatrix(orientation, w, h);
    cairo_transform(cr_, &turn);
    cairo_set_source_surface(cr_, image, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
    // Kept until the page is shown: let go before, cairo would copy its pixels.
    pagePictures_.push_back(image);
    marked_ = true;
    return true;
  }

  int pdfPages(const std::filesystem::path& file) override {
    PopplerDocument* document = opened(file);
    return document ? poppler_document_get_n_pages(document) : 0;
  }

  // Index counts from 0. Unlike picture(), this keeps the page's proportions and centres it in the
  // box.
  bool pdfPage(const std::filesystem::path& file, int index, double x, double y, double width,
               double height) override {
    PopplerDocument* document = opened(file);
    if (!document) return false;
    PopplerPage* page = poppler_document_get_page(document, index);
    if (!page) return false;
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    if (w <= 0 || h <= 0) {
      g_object_unref(page);
      return false;
    }
    // The smaller ratio makes both sides fit: a page of 600 x 800 in a box of 300 x 600 has 0.5
    // and 0.75, is drawn 300 x 400 and moved down by 100.
    const double scale = std::min(width / w, height / h);
    cairo_save(cr_);
    cairo_translate(cr_, x + (width - w * scale) / 2, y + (height - h * scale) / 2);
    cairo_scale(cr_, scale, scale);
    // Whatever the page draws beyond its own edges would otherwise land on the rest of our page.
    cairo_rectangle(cr_, 0, 0, w, h);
    cairo_clip(cr_);
    poppler_page_render_for_printing(page, cr_);
    cairo_restore(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    pagePdfPages_.push_back(page);
    marked_ = true;
    return true;
  }

  void endPage() override {
    // cairo stops drawing at its first fault and says so only when asked.
    if (const cairo_status_t status = cairo_status(cr_); status != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("cannot draw the PDF: ") + cairo_status_to_string(status));
    cairo_show_page(cr_);
    surface_.pageDone();
    ++pages_;
    marked_ = false;
    // Only after cairo_show_page(), since the page just shown was still using these pictures.
    letGoOfPage();
  }

  int pagesDone() const override { return pages_; }

  void finish() override {
    // An open page is completed, and a document in which nothing was drawn still gets one blank
    // page.
    if (marked_ || pages_ == 0) endPage();
    cairo_destroy(cr_);
    // Keeps the destructor from destroying the context a second time.
    cr_ = nullptr;
    closePdf();
    surface_.finish();
  }

 private:
  // The family name FreeType reads from the font file that cairo chose for this face. The size
  // does not matter for that, so both matrices are the identity.
  static std::string familyOf(cairo_font_face_t* face) {
    cairo_matrix_t unit, identity;
    cairo_matrix_init_identity(&unit);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &unit, &identity, options);
    cairo_font_options_destroy(options);
    std::string family;
    if (cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS)
      if (FT_Face ft = cairo_ft_scaled_font_lock_face(font)) {
        // Copied while the face is locked; FreeType's string belongs to the face.
        if (ft->family_name) family = ft->family_name;
        cairo_ft_scaled_font_unlock_face(font);
      }
    cairo_scaled_font_destroy(font);
    return family;
  }

  void use(const TextStyle& style) {
    cairo_set_font_face(cr_, style.bold ? bold_ : regular_);
    cairo_set_font_size(cr_, style.size);
  }

  PopplerDocument* opened(const std::filesystem::path& file) {
    // One document stays open, so drawing its pages in turn does not parse the file each time. A
    // failed opening leaves pdf_ null and is tried again at the next call.
    if (pdf_ && pdfFile_ == file) return pdf_;
    closePdf();
    pdf_ = poppler_document_new_from_file(fileUri(file).c_str(), nullptr, nullptr);
    pdfFile_ = file;
    return pdf_;
  }

  void closePdf() {
    for (PopplerPage* page : pagePdfPages_) g_object_unref(page);
    pagePdfPages_.clear();
    if (pdf_) g_object_unref(pdf_);
    pdf_ = nullptr;
    pdfFile_.clear();
  }

  void letGoOfPage() {
    for (cairo_surface_t* image : pagePictures_) cairo_surface_destroy(image);
    pagePictures_.clear();
    for (PopplerPage* page : pagePdfPages_) g_object_unref(page);
    pagePdfPages_.clear();
  }

  PackedPdfSurface surface_;
  cairo_font_face_t* regular_ = nullptr;
  cairo_font_face_t* bold_ = nullptr;
  cairo_t* cr_ = nullptr;
  // Something has been drawn since the last endPage().
  bool marked_ = false;
  int pages_ = 0;
  std::vector<cairo_surface_t*> pagePictures_;
  std::vector<PopplerPage*> pagePdfPages_;
  PopplerDocument* pdf_ = nullptr;
  std::filesystem::path pdfFile_;
};

}  // namespace

std::unique_ptr<PdfDocument> cairoDocument(const Paper& paper, PdfSink sink, const std::string& title) {
  return std::make_unique<CairoDocument>(paper, std::move(sink), title);
}

}  // namespace domira
