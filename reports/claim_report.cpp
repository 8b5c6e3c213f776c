/*
 * Draws the claim inventory as a PDF: a cover, a summary by group, then at least one page for each
 * record with its pictures and attached PDFs. writeClaimPdf opens the replacing file and a
 * document that writes into it, drawClaim runs a ClaimDrawing over both registers, and the file is
 * committed only after the document is finished. The registers are read twice, first for the sums
 * the early pages print and then for the record pages. The drawing methods share y_, the height at
 * which the next line goes, and each page must be closed through endPage.
 */
#include "reports/claim_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "context/program_context.h"
#include "context/program_files.h"
#include "pc/cell_screen.h"
#include "pc/durable_replace.h"
#include "pc/file_io.h"
#include "pc/output_place.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_library.h"
#include "screens/pictures.h"

namespace domira {
namespace {

constexpr double kMargin = 54;  // three quarters of an inch all round
constexpr double kFooterGap = 24;
constexpr double kLine = 15;    // between the lines of a table
constexpr double kMinPictureBox = 150;  // no picture is drawn in a smaller box: the next page has room
constexpr double kPictureGap = 10;

constexpr TextStyle kTitle{24, true};
constexpr TextStyle kHeading{16, true};
constexpr TextStyle kSubheading{12, true};
constexpr TextStyle kBody{11, false};
constexpr TextStyle kLabel{11, true};
constexpr TextStyle kFooter{9, false};

// A field's text: code page 437 to UTF-8, without its trailing blanks.
std::string shown(std::string_view cp437) {
  // Converted byte by byte, since one code page 437 character can become several UTF-8 bytes.
  // Leading blanks are kept; an all-blank field gives an empty string, which callers test for to
  // print a substitute.
  std::string utf8;
  size_t end = cp437.find_last_not_of(' ');
  if (end == std::string_view::npos) return utf8;
  for (size_t i = 0; i <= end; ++i) utf8 += cp437ToUtf8(static_cast<uint8_t>(cp437[i]));
  return utf8;
}

// As the key folds it: capitals, without the blanks around.
std::string folded(std::string_view s) {
  std::string out;
  const size_t begin = s.find_first_not_of(' ');
  const size_t end = s.find_last_not_of(' ');
  if (begin == std::string_view::npos) return out;
  for (size_t i = begin; i <= end; ++i) out += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  return out;
}

std::string monthYear(int64_t value) {
  // Zero stands for no date and prints as nothing.
  if (value == 0) return {};
  return formatNumber(pictures::MonthYear, value);
}

// The memo's three lines of 35, each without its trailing blanks, blank lines dropped
// from the end.
std::vector<std::string> memoLines(const std::string& memo) {
  std::vector<std::string> lines;
  // A blank line between two filled ones stays as an empty string, so the comments keep their
  // spacing.
  for (size_t at = 0; at < memo.size(); at += kMemoLineWidth) lines.push_back(shown(memo.substr(at, kMemoLineWidth)));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// What the drawing needs to know of a register, so that the same code sums and prints both. Only
// fieldsOf, the insured test and the items total look at which file it is.
struct Register {
  FileId file;
  const char* title;       // "Home inventory"
  const char* groupTitle;  // the summary's heading
  const char* groupColumn;
  const char* totalLabel;
  FieldRef description;
  FieldRef group;  // what the summary groups by
  FieldRef value;
};

constexpr Register kItems{FileId::Items, "Home inventory", "Home inventory by room", "Room",
                          "Total home inventory", ITM::ITEM, ITM::ROOM,
                          ITM::VALUE};
constexpr Register kValuables{FileId::Valuable, "Valuables", "Valuables by where kept", "Kept in",
                              "Total valuables", VAL::VALUABLE,
                              VAL::LOCATION, VAL::VALUE};

// Every field of the record, as its form shows it: label and text.
std::vector<std::pair<std::string, std::string>> fieldsOf(const Register& r, const RecordBuffer& b) {
  if (r.file == FileId::Items)
    return {{"Item", shown(b.text(ITM::ITEM))},       {"Room", shown(b.text(ITM::ROOM))},
            {"Model number", shown(b.text(ITM::MODEL_NO))}, {"Serial number", shown(b.text(ITM::SER_NO))},
            {"Purchased", monthYear(b.number(ITM::DOP))},    {"Value", groupedValue(b.number(ITM::VALUE))}};
  return {{"Valuable", shown(b.text(VAL::VALUABLE))},    {"Kept in", shown(b.text(VAL::LOCATION))},
          {"Serial number", shown(b.text(VAL::SERIAL_NO))}, {"Insured", shown(b.text(VAL::INSURED))},
          {"Purchased", monthYear(b.number(VAL::DOP))},     {"Value", groupedValue(b.number(VAL::VALUE))}};
}

// One drawing of the whole claim, used once: the sums in summary_ and the position in y_ carry
// over from step to step and are not reset by draw. The options, household and attachments are
// held by reference and must outlive it.
class ClaimDrawing {
 public:
  ClaimDrawing(ProgramContext& ctx, PdfDocument& doc, const Paper& paper, const ClaimOptions& options,
               const Household& household, const ClaimAttachments& attachments)
      : ctx_(ctx), doc_(doc), paper_(paper), options_(options), household_(household), attachments_(attachments) {}

  // Each register is left out only when the options name the other one, so any other choice takes
  // both, items first.
  ClaimSummary draw() {
    std::vector<const Register*> registers;
    if (options_.registers != ClaimRegisters::Valuables) registers.push_back(&kItems);
    if (options_.registers != ClaimRegisters::Items) registers.push_back(&kValuables);

    // First the sums, for the cover and the summary; then a page for each record.
    std::vector<std::map<std::string, Group>> groups;
    // One map is added for each register, in the same order, because summaryPages pairs the two
    // lists by index. The map sorts the groups by name. The name is trimmed at its end but not
    // folded, so "Kitchen" and "KITCHEN" are two groups.
    for (const Register* r : registers) {
      auto& byGroup = groups.emplace_back();
      forEachRecord(*r, [&](const RecordBuffer& b, uint32_t) {
        Group& g = byGroup[shown(b.text(r->group))];
        ++g.count;
        g.value += b.number(r->value);
        ++summary_.records;
        summary_.total += b.number(r->value);
        if (r->file == FileId::Items) summary_.itemsTotal += b.number(r->value);
      });
    }
    cover(registers);
    summaryPages(registers, groups);
    // The second pass goes through the same filter as the first, which keeps the record pages in
    // step with the count and total already printed on the cover.
    for (const Register* r : registers)
      forEachRecord(*r, [&](const RecordBuffer& b, uint32_t place) { recordPages(*r, b, place); });
    summary_.pages = doc_.pagesDone();
    return summary_;
  }

 private:
  struct Group {
    int count = 0;
    int64_t value = 0;
  };

  double width() const { return paper_.width - 2 * kMargin; }
  // The lowest point the body may reach: the footer stands at the margin, 54 from the paper's
  // edge, and 24 more is kept clear above it, 78 in all.
  double bottom() const { return paper_.height - kMargin - kFooterGap; }

  // The room is compared folded and whole, so "kitchen" finds "Kitchen  " but not "Kitchen 2"; for
  // valuables it is matched against the place where they are kept. The insured test applies to
  // valuables alone and looks at the first letter, so "y" and "Yes" both pass.
  bool included(const Register& r, const RecordBuffer& b) const {
    if (!options_.room.empty() && folded(b.text(r.group)) != folded(options_.room)) return false;
    if (options_.insuredOnly && r.file == FileId::Valuable && folded(b.text(VAL::INSURED)).substr(0, 1) != "Y")
      return false;
    return true;
  }

  // Walks a register in key order from its start, so it can be called again for another pass. The
  // callback gets the file's own buffer and must not move the file, or the walk would go on from
  // the wrong record.
  template <class Each>
  void forEachRecord(const Register& r, Each&& each) {
    RecordFile& file = ctx_.file(r.file);
    file.setToKeyStart();
    while (!file.eof()) {
      file.next();
      // Checked before the buffer is used. A read error abandons the whole claim, since a list
      // with records left out would give wrong totals.
      if (file.errorCode() != 0) throw ClaimFailed(std::string(file.def().diskName) + ": " + file.errorText());
      if (included(r, file.buffer())) each(file.buffer(), file.pointer());
    }
  }

  void footer() {
    // The page being drawn is not yet counted as done, hence the 1 added: with 4 pages done this
    // one is page 5.
    const std::string text = "Page " + std::to_string(doc_.pagesDone() + 1);
    doc_.text((paper_.width - doc_.textWidth(text, kFooter)) / 2, paper_.height - kMargin, text, kFooter);
    if (!household_.name.empty()) doc_.text(kMargin, paper_.height - kMargin, household_.name, kFooter);
    doc_.text(paper_.width - kMargin - doc_.textWidth(date_, kFooter), paper_.height - kMargin, date_, kFooter);
  }

  // The footer goes on last, while the page is still open. y_ returns to the bare margin, so a
  // caller that wants a heading on the new page draws it itself.
  void endPage() {
    footer();
    doc_.endPage();
    y_ = kMargin;
  }

  // Keeps its own y and never breaks the page. It prints the totals of the first pass, so it must
  // come after that pass.
  void cover(const std::vector<const Register*>& registers) {
    double y = kMargin + 120;
    doc_.text(kMargin, y, "Inventory for an insurance claim", kTitle);
    y += 28;
    std::string what;
    for (const Register* r : registers) what += (what.empty() ? "" : " and ") + std::string(r->title);
    if (!options_.room.empty()) what += ", " + shown(options_.room);
    if (options_.insuredOnly) what += ", valuables marked insured";
    doc_.text(kMargin, y, what, kBody);
    y += 60;
    doc_.text(kMargin, y, household_.name.empty() ? "(household not named)" : household_.name, kSubheading);
    y += 18;
    for (const std::string& line : household_.address) {
      doc_.text(kMargin, y, line, kBody);
      y += 15;
    }
    y += 40;
    const std::pair<std::string, std::string> facts[] = {{"Date", date_},
                                                         {"Records", std::to_string(summary_.records)},
                                                         {"Total value", groupedValue(summary_.total)}};
    for (const auto& [label, value] : facts) {
      doc_.text(kMargin, y, label, kLabel);
      doc_.text(kMargin + 110, y, value, kBody);
      y += 18;
    }
    endPage();
  }

  // Starts a new page when `height` more does not fit on this one.
  void room(double height) {
    if (y_ + height > bottom()) endPage();
  }

  // The group is set from the left, the two numbers end at fixed right edges: their width is
  // measured and taken off, so digits line up whatever their length.
  void tableRow(const std::string& group, const std::string& count, const std::string& value, const TextStyle& style) {
    const double countRight = kMargin + width() - 120;
    const double valueRight = kMargin + width();
    doc_.text(kMargin + 4, y_, group, style);
    doc_.text(countRight - doc_.textWidth(count, style), y_, count, style);
    doc_.text(valueRight - 4 - doc_.textWidth(value, style), y_, value, style);
    y_ += kLine;
  }

  void summaryPages(const std::vector<const Register*>& registers,
                    const std::vector<std::map<std::string, Group>>& groups) {
    y_ = kMargin + 20;
    doc_.text(kMargin, y_, "Summary", kHeading);
    y_ += 30;
    for (size_t i = 0; i < registers.size(); ++i) {
      const Register& r = *registers[i];
      // Four lines keep the group title, the column headings and the first row together on one
      // page.
      room(4 * kLine);
      doc_.text(kMargin, y_, r.groupTitle, kSubheading);
      y_ += kLine + 4;
      // Shaded before the row is written, because what is drawn later in a PDF covers what is
      // there.
      doc_.shade(kMargin, y_ - 11, width(), kLine);
      tableRow(r.groupColumn, "Records", "Value", kLabel);
      int count = 0;
      int64_t value = 0;
      for (const auto& [group, g] : groups[i]) {
        room(kLine);
        tableRow(group.empty() ? "(none)" : group, std::to_string(g.count), groupedValue(g.value), kBody);
        count += g.count;
        value += g.value;
      }
      // Asks for two lines, so the rule and the total are not parted by a page break.
      room(2 * kLine);
      doc_.rule(kMargin, y_ - 10, kMargin + width(), y_ - 10, 0.6);
      tableRow(r.totalLabel, std::to_string(count), groupedValue(value), kLabel);
      y_ += kLine;
    }
    // With one register its own total already says the same, so the grand total appears only for
    // two.
    if (registers.size() > 1) {
      room(2 * kLine);
      doc_.rule(kMargin, y_ - 10, kMargin + width(), y_ - 10, 1.2);
      tableRow("Grand total", std::to_string(summary_.records), groupedValue(summary_.total), kLabel);
    }
    endPage();
  }

  // Draws the record's fields, memo and attachment names from the top of a new page, then the
  // pictures below them, and closes the page. Attached PDFs follow after that, because each of
  // their pages is a page of its own.
  void recordPages(const Register& r, const RecordBuffer& b, uint32_t place) {
    const std::string title = shown(b.text(r.description));
    y_ = kMargin + 20;
    doc_.text(kMargin, y_, std::string(r.title) + ": " + (title.empty() ? "(no description)" : title), kHeading);
    y_ += 30;
    for (const auto& [label, value] : fieldsOf(r, b)) {
      doc_.text(kMargin, y_, label, kLabel);
      doc_.text(kMargin + 120, y_, value, kBody);
      y_ += kLine + 2;
    }
    if (ctx_.file(r.file).def().hasMemo) {
      const std::vector<std::string> lines = memoLines(b.memo());
      doc_.text(kMargin, y_, "Comments", kLabel);
      for (const std::string& line : lines) {
        doc_.text(kMargin + 120, y_, line, kBody);
        y_ += kLine;
      }
      // With no comment lines the label still needs its own line, or the next label would be
      // printed over it.
      if (lines.empty()) y_ += kLine;
      y_ += 2;
    }
    // An empty callback means a claim without attachments.
    std::vector<ClaimAttachment> attached = attachments_ ? attachments_(r.file, place) : std::vector<ClaimAttachment>{};
    if (!attached.empty()) {
      std::string names;
      for (const ClaimAttachment& a : attached) names += (names.empty() ? "" : ", ") + a.name;
      doc_.text(kMargin, y_, "Attached", kLabel);
      doc_.text(kMargin + 120, y_, names, kBody);
      y_ += kLine;
    }
    y_ += 10;
    std::vector<PlacedPicture> pictures;
    for (const ClaimAttachment& a : attached) {
      if (a.pdf) continue;
      // A picture whose size cannot be read is named in the summary, and the claim goes on without
      // it.
      if (const auto size = doc_.pictureSize(a.file)) pictures.push_back({&a, *size});
      else summary_.unreadable.push_back(a.name);
    }
    drawPictures(pictures, title);
    endPage();
    for (const ClaimAttachment& a : attached)
      if (a.pdf) pdfPages(a, title);
  }

  // Points into the record's list of attachments, which must not change while its pictures are
  // drawn.
  struct PlacedPicture {
    const ClaimAttachment* attachment;
    PictureSize size;
  };

  // The scale that fits a picture into a box, never above one pixel to a point.
  static double fit(const PictureSize& size, double w, double h) {
    // The smaller ratio wins, so the shape is kept. A picture of 3000 by 2000 in a box of 500 by
    // 400 gets min(0.167, 0.2, 1) and is drawn 500 by 333; one of 100 by 80 stays at its size.
    return std::min({w / size.width, h / size.height, 1.0});
  }

  // As many of the pictures as fit on the rest of the page, in the grid that draws them
  // largest; the rest on the pages after.
  void drawPictures(const std::vector<PlacedPicture>& pictures, const std::string& title) {
    size_t next = 0;
    while (next < pictures.size()) {
      const double top = y_;
      const double h = bottom() - top;
      // Too little is left under the text, so the pictures begin on a new page. A continuation
      // page starts them at 98, and the loop goes forward only if at least 150 remains there,
      // which needs paper 326 points high.
      if (h < kMinPictureBox) {
        endPage();
        continuation(title);
        continue;
      }
      const size_t left = pictures.size() - next;
      // Columns 1 to 3; as many rows as fit; the grid that shows the most area, then the
      // one that takes the most pictures.
      size_t bestColumns = 1, bestCount = 1;
      // Below any real area, so that one column is accepted even when it holds just the one
      // picture.
      double bestArea = -1;
      for (size_t columns = 1; columns <= std::min<size_t>(3, left); ++columns) {
        const double cellW = (width() - (columns - 1) * kPictureGap) / columns;
        const size_t rowsWanted = (left + columns - 1) / columns;
        // Each row takes a box and a gap, except that the last has no gap, hence the gap added to
        // h. With h = 400 this is 410 / 160, so 2 rows.
        const auto rowsFitting = static_cast<size_t>(std::max(1.0, std::floor((h + kPictureGap) / (kMinPictureBox + kPictureGap))));
        const size_t rows = std::min(rowsWanted, rowsFitting);
        const double cellH = (h - (rows - 1) * kPictureGap) / rows;
        const size_t count = std::min(left, rows * columns);
        double area = 0;
        for (size_t i = 0; i < count; ++i) {
          const PictureSize& s = pictures[next + i].size;
          const double k = fit(s, cellW, cellH);
          area += s.width * k * s.height * k;
        }
        // The count decides and the area only breaks a tie. With 5 pictures and h = 400, one
        // column takes 2, two columns take 4 and three take all 5, so three columns are used.
        if (count > bestCount || (count == bestCount && area > bestArea)) {
          bestColumns = columns;
          bestCount = count;
          bestArea = area;
        }
      }
      // Rounded up, which gives the same rows the chosen grid was measured with: 5 pictures in 3
      // columns make 2 rows, each (400 - 10) / 2 = 195 high.
      const size_t rows = (bestCount + bestColumns - 1) / bestColumns;
      const double cellW = (width() - (bestColumns - 1) * kPictureGap) / bestColumns;
      const double cellH = (h - (rows - 1) * kPictureGap) / rows;
      for (size_t i = 0; i < bestCount; ++i) {
        const PlacedPicture& p = pictures[next + i];
        const double k = fit(p.size, cellW, cellH);
        const double w = p.size.width * k, ph = p.size.height * k;
        // The remainder gives the column and the quotient the row, so the grid fills from left to
        // right; half the unused space on either side centres the picture in its cell.
        const double x = kMargin + (i % bestColumns) * (cellW + kPictureGap) + (cellW - w) / 2;
        const double y = top + (i / bestColumns) * (cellH + kPictureGap) + (cellH - ph) / 2;
        // Drawing can still fail after the size was read; the cell then stays empty and the name
        // is reported.
        if (doc_.picture(p.attachment->file, x, y, w, ph)) ++summary_.pictures;
        else summary_.unreadable.push_back(p.attachment->name);
      }
      next += bestCount;
      // The last page is left open, since recordPages closes it.
      if (next < pictures.size()) {
        endPage();
        continuation(title);
      }
    }
  }

  void continuation(const std::string& title) {
    y_ = kMargin + 20;
    doc_.text(kMargin, y_, title + " (continued)", kSubheading);
    y_ += 24;
  }

  // Each page of an attached PDF on a page of its own, under a line that says whose.
  void pdfPages(const ClaimAttachment& a, const std::string& title) {
    const int pages = doc_.pdfPages(a.file);
    // No pages means the PDF could not be used; it is reported by name and takes no page in the
    // claim.
    if (pages == 0) {
      summary_.unreadable.push_back(a.name);
      return;
    }
    for (int page = 0; page < pages; ++page) {
      doc_.text(kMargin, kMargin + 10,
                title + ": " + a.name + ", page " + std::to_string(page + 1) + " of " + std::to_string(pages),
                kSubheading);
      const double top = kMargin + 24;
      // The page number is counted from 0 here and from 1 in the line above it.
      doc_.pdfPage(a.file, page, kMargin, top, width(), bottom() - top);
      endPage();
    }
  }

  ProgramContext& ctx_;
  PdfDocument& doc_;
  const Paper paper_;
  const ClaimOptions& options_;
  const Household& household_;
  const ClaimAttachments& attachments_;
  // Initialised from ctx_, which must stay declared before it. Taken once, so the cover and all
  // the footers carry the same date even if the run passes midnight.
  const std::string date_ = claimDate(ctx_.clock.now());
  ClaimSummary summary_;
  double y_ = kMargin;
};

// The PDF's file: written beside the one named and renamed into its place when whole.
class ClaimFile {
 public:
  ClaimFile(FileIo& io, const std::filesystem::path& named) : named_(named), file_(io, named) {
    if (const int error = file_.openError()) fail(error);
  }

  void write(std::string_view bytes) {
    if (const int error = file_.write(bytes)) fail(error);
  }
  void commit() {
    if (const int error = file_.commit()) fail(error);
  }

 private:
  [[noreturn]] void fail(int error) const {
    // Turns the error number into the message the user sees; zero from the file's calls means
    // success and never comes here.
    throw ClaimFailed("cannot write " + named_.string() + ": " + std::strerror(error));
  }

  const std::filesystem::path named_;
  ReplacingFile file_;
};

}  // namespace

std::string claimDate(const ClockReading& now) {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  const CalendarDate& d = now.date;
  // The month is clamped so that it cannot index outside the table: month 3 takes entry 2, March,
  // and a month of 0 would print as January.
  return std::to_string(d.day) + " " + kMonths[std::clamp(d.month, 1, 12) - 1] + " " + std::to_string(d.year);
}

std::string groupedValue(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // Commas go in from the right, so the places still to come do not shift: 1234567 becomes
  // 1234,567 and then 1,234,567. The loop stops above 0, so 100 gets no comma in front. The sign
  // is put back afterwards and is not counted as a digit.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

ClaimSummary drawClaim(ProgramContext& ctx, PdfDocument& doc, const Paper& paper, const ClaimOptions& options,
                       const Household& household, const ClaimAttachments& attachments) {
  return ClaimDrawing(ctx, doc, paper, options, household, attachments).draw();
}

ClaimSummary writeClaimPdf(ProgramContext& ctx, const std::filesystem::path& file, const Paper& paper,
                           const ClaimOptions& options, const Household& household,
                           const ClaimAttachments& attachments) {
  // Not onto a register: the file named may be one the data directory keeps.
  if (const auto refused = programFilesOf(ctx.dataDirectory).refusal(file)) throw std::runtime_error(*refused);
  RealFileIo realIo;
  // Declared after realIo, which it may refer to, and before the document, whose callback writes
  // into it; they are destroyed in the reverse order.
  ClaimFile out(ctx.fileIo ? *ctx.fileIo : realIo, file);
  const auto doc =
      pdfLibrary().document(paper, [&out](std::string_view bytes) { out.write(bytes); }, "Insurance Claim Inventory");
  ClaimSummary summary = drawClaim(ctx, *doc, paper, options, household, attachments);
  // The order is fixed: finishing may still send bytes to the file, so the commit comes last. An
  // exception anywhere before it leaves the commit undone.
  doc->finish();
  summary.pages = doc->pagesDone();
  out.commit();
  return summary;
}

}  // namespace domira
