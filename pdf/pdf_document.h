// A document of pages drawn freely, for the reports that are made as a PDF only (the
// claim report): text in the sans-serif face of the printer's font family, rules, pictures
// from files and the pages of other PDFs. Positions are in points from the top left of the
// page. Pages go to the sink as they are finished, and a picture is read when it is drawn
// and let go with its page, so a document of a thousand photos takes the memory of one.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/paper.h"
#include "pdf/pdf_sink.h"

namespace domira {

struct TextStyle {
  double size = 10;  // in points
  bool bold = false;
};

struct PictureSize {
  double width;   // in pixels, as the picture is seen (a photo turned by its EXIF
  double height;  // orientation is as wide as it is seen)
};

class PdfDocument {
 public:
  virtual ~PdfDocument() = default;

  // `utf8` with its baseline at y.
  virtual void text(double x, double y, std::string_view utf8, const TextStyle& style) = 0;
  virtual double textWidth(std::string_view utf8, const TextStyle& style) = 0;
  virtual void rule(double x1, double y1, double x2, double y2, double width) = 0;
  // A light grey band behind a table's heading.
  virtual void shade(double x, double y, double width, double height) = 0;

  // The size of the picture in the file (JPEG, PNG or HEIC, known by its first bytes);
  // nothing when it is none of them or cannot be read.
  virtual std::optional<PictureSize> pictureSize(const std::filesystem::path& file) = 0;
  // Draws it into the box, which should have its proportions. A JPEG goes into the PDF as
  // it is, its bytes not decoded or encoded again. False when it cannot be read.
  virtual bool picture(const std::filesystem::path& file, double x, double y, double width, double height) = 0;

  // The pages of another PDF; 0 when it cannot be read.
  virtual int pdfPages(const std::filesystem::path& file) = 0;
  // Draws page `index` (from 0) of it, scaled to fit the box and centred in it.
  virtual bool pdfPage(const std::filesystem::path& file, int index, double x, double y, double width,
                       double height) = 0;

  virtual void endPage() = 0;
  virtual int pagesDone() const = 0;
  // Ends the last page when anything is drawn on it, then the document.
  virtual void finish() = 0;
};

}  // namespace domira
