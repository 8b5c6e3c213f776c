// The virtual printer drawn with cairo, inside the PDF library.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "pc/cell_screen.h"
#include "pdf/cairo_library.h"
#include "pdf/packed_pdf_surface.h"
#include "pdf/pdf_renderer.h"

namespace domira {
namespace {

constexpr std::string_view kFontFamily = "DejaVu Sans Mono";
constexpr double kPica = kPointsPerInch / 10;
constexpr double kCondensed = kPointsPerInch / 17.1;
constexpr double kCarriage = 8 * kPointsPerInch;  // the widest line the head can print

constexpr char kCR = '\r', kLF = '\n', kFF = '\f', kESC = '\x1b';
constexpr char kSI = '\x0f', kDC2 = '\x12';

template <class T, void (*Destroy)(T*)>
struct CairoDeleter {
  void operator()(T* p) const { Destroy(p); }
};
using FacePtr = std::unique_ptr<cairo_font_face_t, CairoDeleter<cairo_font_face_t, cairo_font_face_destroy>>;
using ScaledPtr =
    std::unique_ptr<cairo_scaled_font_t, CairoDeleter<cairo_scaled_font_t, cairo_scaled_font_destroy>>;
using ContextPtr = std::unique_ptr<cairo_t, CairoDeleter<cairo_t, cairo_destroy>>;

ScaledPtr scaledFont(cairo_font_face_t* face, double width, double height) {
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, width, height);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  ScaledPtr font(cairo_scaled_font_create(face, &size, &identity, options));
  cairo_font_options_destroy(options);
  return font;
}

// The family fontconfig chose: it gives some other font rather than none.
std::string familyOf(cairo_scaled_font_t* font) {
  std::string family;
  if (FT_Face face = cairo_ft_scaled_font_lock_face(font)) {
    if (face->family_name) family = face->family_name;
    cairo_ft_scaled_font_unlock_face(font);
  }
  return family;
}

// The printer's type: one face at two pitches, each glyph as tall as a line so that the
// box-drawing characters join from line to line.
struct PrinterFont {
  PrinterFont() {
    face.reset(cairo_toy_font_face_create(std::string(kFontFamily).c_str(), CAIRO_FONT_SLANT_NORMAL,
                                          CAIRO_FONT_WEIGHT_NORMAL));
    const ScaledPtr unit = scaledFont(face.get(), 1, 1);
    if (cairo_scaled_font_status(unit.get()) != CAIRO_STATUS_SUCCESS || familyOf(unit.get()) != kFontFamily)
      throw PrinterFontMissing("the font " + std::string(kFontFamily) +
                               " is not installed (Debian package fonts-dejavu-core)");
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(unit.get(), &extents);
    cairo_text_extents_t zero;
    cairo_scaled_font_text_extents(unit.get(), "0", &zero);
    const double height = kLineHeight / (extents.ascent + extents.descent);
    ascent = extents.ascent * height;
    pica = scaledFont(face.get(), kPica / zero.x_advance, height);
    condensed = scaledFont(face.get(), kCondensed / zero.x_advance, height);
    for (int b = 0; b < 256; ++b) glyphs[static_cast<size_t>(b)] = glyphOf(static_cast<uint8_t>(b));
  }

  uint32_t glyphOf(uint8_t byte) const {
    const std::string_view utf8 = cp437ToUtf8(byte);
    cairo_glyph_t* found = nullptr;
    int count = 0;
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
        pica.get(), 0, 0, utf8.data(), static_cast<int>(utf8.size()), &found, &count, nullptr, nullptr, nullptr);
    const uint32_t glyph = status == CAIRO_STATUS_SUCCESS && count == 1 ? static_cast<uint32_t>(found[0].index) : 0;
    cairo_glyph_free(found);
    return glyph;
  }

  FacePtr face;
  ScaledPtr pica;
  ScaledPtr condensed;
  double ascent = 0;  // from the top of a line to its baseline
  std::array<uint32_t, 256> glyphs{};
};


// Blanks move the head and print nothing.
bool printsNothing(uint8_t byte) { return cp437ToUtf8(byte) == " "; }

class CairoRenderer : public PdfRenderer {
 public:
  CairoRenderer(const Paper& paper, PdfSink sink, const std::string& title)
      : paper_(paper), surface_(std::move(sink), paper.width, paper.height, title) {
    cr_.reset(cairo_create(surface_.get()));
    cairo_set_source_rgb(cr_.get(), 0, 0, 0);
  }

  void print(std::string_view bytes) override {
    for (const char c : bytes) take(c);
  }

  void finish() override {
    if (escape_) {
      escape_ = false;
      printable(kESC);
    }
    endRun();
    if (marked_ || pages_ == 0) eject();
    cr_.reset();
    surface_.finish();
  }

  int pagesDone() const override { return pages_; }

 private:
  void take(char c) {
    if (escape_) {
      escape_ = false;
      if (c == kSI || c == kDC2) {
        endRun();
        condensed_ = c == kSI;
        return;
      }
      printable(kESC);  // not a sequence this printer knows: both bytes print
    }
    switch (c) {
      case kCR: endRun(); x_ = 0; return;
      case kLF: lineFeed(); return;
      case kFF: endRun(); eject(); x_ = 0; line_ = 0; return;
      case kESC: escape_ = true; return;
      default: printable(c);
    }
  }

  void printable(char c) {
    const double pitch = condensed_ ? kCondensed : kPica;
    if (x_ + pitch > kCarriage + 0.001) {
      lineFeed();
      x_ = 0;
    }
    const auto byte = static_cast<uint8_t>(c);
    if (printsNothing(byte)) {
      if (!glyphs_.empty()) ++blanks_;
    } else {
      // The blanks inside a run are drawn as the font's own blank: the run is then one
      // string of evenly spaced glyphs, and text copied out of the PDF keeps its columns.
      for (; blanks_ > 0; --blanks_) add(' ', x_ - blanks_ * pitch);
      add(byte, x_);
      marked_ = true;
    }
    x_ += pitch;
  }

  void add(uint8_t byte, double x) {
    glyphs_.push_back({font_.glyphs[byte], paper_.leftMargin + x, line_ * kLineHeight + font_.ascent});
    const std::string_view utf8 = cp437ToUtf8(byte);
    text_.append(utf8);
    clusters_.push_back({static_cast<int>(utf8.size()), 1});
  }

  void lineFeed() {
    endRun();
    if (++line_ >= paper_.lines) {
      eject();
      line_ = 0;
    }
  }

  // Draws the glyphs gathered on the line since the head last moved down or changed pitch;
  // the blanks after the last of them print nothing.
  void endRun() {
    blanks_ = 0;
    if (glyphs_.empty()) return;
    cairo_set_scaled_font(cr_.get(), condensed_ ? font_.condensed.get() : font_.pica.get());
    cairo_show_text_glyphs(cr_.get(), text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           cairo_text_cluster_flags_t{});
    glyphs_.clear();
    text_.clear();
    clusters_.clear();
  }

  void eject() {
    endRun();
    cairo_show_page(cr_.get());
    surface_.pageDone();
    ++pages_;
    marked_ = false;
  }

  const Paper paper_;
  PrinterFont font_;
  PackedPdfSurface surface_;
  ContextPtr cr_;
  bool condensed_ = false;
  bool escape_ = false;
  bool marked_ = false;  // something is printed on the sheet in the printer
  double x_ = 0;         // the head, from the first column
  int line_ = 0;         // from the top of the sheet
  int pages_ = 0;
  int blanks_ = 0;  // passed over since the run's last glyph
  std::vector<cairo_glyph_t> glyphs_;
  std::string text_;
  std::vector<cairo_text_cluster_t> clusters_;
};

}  // namespace

std::unique_ptr<PdfRenderer> cairoRenderer(const Paper& paper, PdfSink sink, const std::string& title) {
  return std::make_unique<CairoRenderer>(paper, std::move(sink), title);
}

std::array<uint32_t, 256> cairoPrinterFontGlyphs() { return PrinterFont().glyphs; }

}  // namespace domira
