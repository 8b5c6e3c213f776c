// The rows of the PDF printer and the claim report:
//  - the home inventory as a PDF beside `enscript | ps2pdf` of the same pages of text
//    (Debian packages enscript and ghostscript; left out when they are not installed):
//    time, and bytes per page;
//  - the claim report of 100 and of 1,000 items with one photo each (a JPEG of about 3 MB,
//    ten different ones in turn): time per page, PDF bytes per photo beside the photo's
//    own size, and the program's peak anonymous memory at both sizes (flat: the photos
//    go through one at a time).
// Usage: pdf_bench [--quick]   (--quick: the claim of 100 items only)
#include <cstdio>

#include <jpeglib.h>

#include <string>
#include <vector>

#include "attachments/attachment_store.h"
#include "files/record_file.h"
#include "item_sets.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;

// A photo of noise over a gradient, which compresses about as little as a real one.
void writePhoto(const fs::path& file, int width, int height, unsigned seed) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) std::exit(2);
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (size_t x = 0; x < row.size(); ++x) {
      seed = seed * 1103515245u + 12345u;
      row[x] = static_cast<JSAMPLE>((x / 9 + static_cast<size_t>(y) / 7) * 2 + (seed >> 27));
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(out);
}

constexpr int kPhotos = 10;

// Ten photos of 4000 x 3000 pixels, made once.
fs::path photos() {
  return bench::madeOnce(bench::setsRoot() / "photos", [](const fs::path& dir) {
    fs::create_directories(dir);
    for (int i = 0; i < kPhotos; ++i) writePhoto(dir / ("photo" + std::to_string(i) + ".jpg"), 4000, 3000, 7u + i);
  });
}

// The items of `count`, each with one of the photos.
fs::path itemsWithPhotos(long count) {
  const fs::path photoDir = photos();
  return bench::madeOnce(bench::setsRoot() / ("items-photos-" + std::to_string(count)), [&](const fs::path& dir) {
    bench::copyOf(bench::itemsDirectory(count), dir);
    domira::RecordFile items(domira::fileDef(domira::FileId::Items), dir);
    items.open();
    domira::AttachmentStore store(dir);
    store.setSyncWrites(false);
    long n = 0;
    for (items.setToRecordOrder(); !items.eof(); ++n) {
      items.next();
      const fs::path photo = photoDir / ("photo" + std::to_string(n % kPhotos) + ".jpg");
      if (!store.attach(domira::FileId::Items, items.pointer(), photo).ok()) std::exit(2);
    }
    items.close();
  });
}

// The pages of a PDF, as pdfinfo counts them.
double pagesOf(const fs::path& pdf) {
  std::FILE* info = ::popen(("pdfinfo '" + pdf.string() + "'").c_str(), "r");
  char line[256];
  double pages = 0;
  while (info && std::fgets(line, sizeof line, info))
    if (std::string(line).rfind("Pages:", 0) == 0) pages = std::atof(line + 6);
  if (info) ::pclose(info);
  return pages > 0 ? pages : 1;
}

std::string number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string domira = DOMIRA_PROGRAM;
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  bench::printHeader();

  // The home inventory as a PDF, beside enscript | ps2pdf of its printed text.
  for (const long count : {1000L, 100000L}) {
    const fs::path dir = bench::copyOf(bench::itemsDirectory(count), bench::scratchPlace("pdf-items"));
    const fs::path pdf = dir / "inventory.pdf", text = dir / "inventory.txt", peerPdf = dir / "peer.pdf";
    bench::runProgram({domira, "-d", dir, "print", "inventory", "--printer", (dir / "inventory.prn").string()});
    if (std::system(("command -v enscript >/dev/null && command -v ps2pdf >/dev/null && tr -d '\\r\\033\\017\\022' < '" +
                     (dir / "inventory.prn").string() + "' > '" + text.string() + "'")
                        .c_str()) != 0) {
      bench::printFigure("home inventory PDF", "-", "enscript or ps2pdf not installed", "enscript \\| ps2pdf", "");
      break;
    }
    const std::string peer = "enscript -q -B -f Courier7/12 --margins=18:18:0:0 -L 66 -p - '" + text.string() +
                             "' | ps2pdf - '" + peerPdf.string() + "'";
    const bench::Figures f =
        bench::compare([&] { return bench::runProgram({domira, "-d", dir, "print", "inventory", "--pdf", pdf}); },
                       [&] { return bench::runProgram({"sh", "-c", peer}); });
    const std::string size = std::to_string(count);
    bench::printRow("print inventory --pdf", size, f, "enscript \\| ps2pdf", "-");
    const double pageCount = pagesOf(pdf);
    bench::printFigure("PDF bytes per page", size,
                       number(static_cast<double>(fs::file_size(pdf)) / pageCount, "%.0f") + " B beside " +
                           number(static_cast<double>(fs::file_size(peerPdf)) / pageCount, "%.0f") + " B = " +
                           number(static_cast<double>(fs::file_size(pdf)) / static_cast<double>(fs::file_size(peerPdf)), "%.2f"),
                       "enscript \\| ps2pdf", "<= 1.0x");
    fs::remove_all(dir);
  }

  // The claim report with a photo on every item.
  uintmax_t photoBytes = 0;
  for (int i = 0; i < kPhotos; ++i) photoBytes += fs::file_size(photos() / ("photo" + std::to_string(i) + ".jpg"));
  const double photoSize = static_cast<double>(photoBytes) / kPhotos;
  std::vector<long> counts = {100};
  if (!quick) counts.push_back(1000);
  long smallPeak = 0;
  for (const long count : counts) {
    const fs::path dir = itemsWithPhotos(count);
    const fs::path pdf = bench::scratchPlace("claim.pdf");
    bench::Measure best;
    for (int turn = 0; turn < bench::kTurns; ++turn) {
      const bench::Measure m =
          bench::runProgram({domira, "-d", dir, "print", "claim", "--register", "items", "--pdf", pdf});
      if (turn == 0 || m.seconds < best.seconds) best.seconds = m.seconds;
      best.peakAnonKb = std::max(best.peakAnonKb, m.peakAnonKb);
    }
    const double pages = pagesOf(pdf);
    const std::string size = std::to_string(count);
    bench::printFigure("claim PDF, time per page", size,
                       number(best.seconds * 1e3 / pages, "%.1f ms") + " (" + bench::timeText(best.seconds) + ")", "-",
                       "-");
    bench::printFigure("claim PDF, bytes per photo", size,
                       number(static_cast<double>(fs::file_size(pdf)) / static_cast<double>(count), "%.0f") +
                           " B beside the photo's " + number(photoSize, "%.0f") + " B",
                       "the photo", "the photo and a little");
    bench::printFigure("claim PDF, peak anon memory", size, bench::memoryText(best.peakAnonKb), "-",
                       count == counts.front() ? "-" : "flat: " + bench::memoryText(smallPeak) + " at " +
                                                            std::to_string(counts.front()));
    if (count == counts.front()) smallPeak = best.peakAnonKb;
    fs::remove(pdf);
  }
  return 0;
}
