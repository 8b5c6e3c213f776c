// The claim report read back as an insurer's viewer and tools read it: its text with
// pdftotext, its pictures with pdfimages.
#include "reports/claim_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "pdf/pdf_document.h"
#include "pdf/pdf_library.h"
#include "pdf/pdf_renderer.h"
#include "reports/claim_prompt.h"
#include "reports/report_jobs.h"
#include "reports/report_menu.h"
#include "testing/pdf_tools.h"
#include "testing/sample_household.h"
#include "testing/test_context.h"
#include "testing/attachment_samples.h"

namespace domira::testing {
namespace {

// The single quotes keep a blank in a path from splitting it into two words for the shell.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

ClaimOptions choosing(ClaimRegisters registers, std::string room = {}, bool insuredOnly = false) {
  ClaimOptions options;
  options.registers = registers;
  options.room = std::move(room);
  options.insuredOnly = insuredOnly;
  return options;
}

const Household kSmiths{"THE SMITH FAMILY", {"12 Elm Street", "Springfield, IL 62704"}};

// The amount after `label` on the first line that holds it, as "183,000".
std::string amountAfter(const std::string& text, const std::string& label) {
  // A label that is not found gives a text naming it, so the comparison fails with a readable
  // message. Otherwise the last word of the line is the amount, which passes over any columns
  // standing between the label and it; the part of the line before the label is not looked at.
  const size_t at = text.find(label);
  if (at == std::string::npos) return "(no " + label + ")";
  std::istringstream line(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
  std::string word, last;
  while (line >> word) last = word;
  return last;
}

// The text of each page, as `pdftotext -layout` gives it.
std::vector<std::string> pagesOf(const std::filesystem::path& pdf) {
  std::vector<std::string> pages;
  std::string text = commandOutput("pdftotext -layout " + quoted(pdf) + " - 2>&1");
  // pdftotext ends each page with a form feed, so a page is what stands before one, and "A\fB\f"
  // gives two pages. An error message, which the command sends into the same text, has no form
  // feed and gives no pages, so the checks on the page count catch it.
  for (size_t start = 0, ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(text.substr(start, ff - start));
  return pages;
}

// One picture as pdfimages lists it. Equality leaves out the two resolutions, so an expected
// picture is written with four values and the proportions are checked apart from it.
struct ImageOnPage {
  int page;
  int width;
  int height;
  std::string encoding;  // "jpeg" for a JPEG as it is, "image" for pixels
  bool operator==(const ImageOnPage& o) const {
    return page == o.page && width == o.width && height == o.height && encoding == o.encoding;
  }
  // Pixels to the inch as drawn, across and down the picture's own rows: equal when it is
  // drawn at its own proportions, turned or not.
  int ppiAcross = 0;
  int ppiDown = 0;
};

std::vector<ImageOnPage> imagesOf(const std::filesystem::path& pdf) {
  std::istringstream list(commandOutput("pdfimages -list " + quoted(pdf) + " 2>&1"));
  std::vector<ImageOnPage> images;
  std::string line;
  // The first two lines of the listing are the column headings and the rule under them.
  std::getline(list, line);
  std::getline(list, line);
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    ImageOnPage image{};
    std::string number, type, colour, components, bits, interpolate, object, generation;
    // The columns are read by position, so those not needed must still be read to reach the
    // encoding and the resolutions behind them.
    fields >> image.page >> number >> type >> image.width >> image.height >> colour >> components >> bits >>
        image.encoding >> interpolate >> object >> generation >> image.ppiAcross >> image.ppiDown;
    // A mask has a row of its own with another type; leaving it out keeps a picture with
    // transparency from being counted twice.
    if (type == "image") images.push_back(image);
  }
  return images;
}

class ClaimReport : public ::testing::Test {
 protected:
  void SetUp() override {
    program.openFiles();
    fillSampleHousehold(program.ctx);
  }

  // The total the home inventory report prints.
  std::string inventoryTotal() {
    // amountAfter takes the first line that holds the label, so bytes from an earlier printing are
    // cleared away or their total would be read again.
    program.printer.bytes.clear();
    printJob(program.ctx, kHomeInventoryJob);
    return amountAfter(program.printer.bytes, "Total Home Inventory");
  }

  // The places of the home inventory's records in key order: the order of their pages.
  std::vector<uint32_t> itemPlaces() {
    RecordFile& items = program.ctx.file(FileId::Items);
    std::vector<uint32_t> places;
    // The end is tested before each step, so an empty file gives no places. The place is read
    // after next(), when the pointer is at the record just read.
    for (items.setToKeyStart(); !items.eof();) {
      items.next();
      places.push_back(items.pointer());
    }
    return places;
  }

  // Each call writes to the same path, so a test that makes several claims must read one before it
  // makes the next.
  ClaimSummary claim(const ClaimOptions& options, const ClaimAttachments& attachments = {}) {
    return writeClaimPdf(program.ctx, pdf, letterPaper(), options, kSmiths, attachments);
  }

  // Must stay declared before pdf: members are initialised in the order of their declaration, and
  // the path is built from this program's directory.
  TestProgram program;
  const std::filesystem::path pdf = program.dir.path() / "claim.pdf";
};

TEST_F(ClaimReport, ItsTotalsAreTheInventoryReportsAndEachRecordHasAPageOfItsOwn) {
  const ClaimSummary summary = claim(choosing(ClaimRegisters::Items));
  EXPECT_EQ(qpdfProblems(pdf), "");
  const std::vector<std::string> pages = pagesOf(pdf);
  ASSERT_EQ(pages.size(), 62u);  // the cover, the summary, sixty items
  EXPECT_EQ(pdfInfo(pdf, "Pages"), "62");
  EXPECT_EQ(summary.pages, 62);

  const std::string& cover = pages[0];
  for (const char* shown : {"THE SMITH FAMILY", "12 Elm Street", "Springfield, IL 62704", "22 December 2026"})
    EXPECT_NE(cover.find(shown), std::string::npos) << shown;
  EXPECT_EQ(amountAfter(cover, "Records"), "60");
  // Compared with the total the inventory report prints, and not with a fixed number, so that the
  // two reports are held to each other.
  EXPECT_EQ(amountAfter(cover, "Total value"), inventoryTotal());
  EXPECT_EQ(amountAfter(pages[1], "Total home inventory"), inventoryTotal());
  // The two rooms make up the whole: 90,000 and 93,000 are the 183,000 of the home inventory.
  EXPECT_EQ(amountAfter(pages[1], "KITCHEN"), "90,000");
  EXPECT_EQ(amountAfter(pages[1], "SALÇN"), "93,000");  // the room's own letters

  // Every field of a record on its page, and the page's number.
  const std::string& first = pages[2];
  for (const char* shown : {"ITEM 1", "KITCHEN", "M-1", "12/26", "Page 3"})
    EXPECT_NE(first.find(shown), std::string::npos) << shown;
}

TEST_F(ClaimReport, BothRegistersMakeAGrandTotalAndTheChoicesKeepTheirRecords) {
  // A valuable that is in the kitchen and not insured, so that both the room and the insured
  // choice change the result. The sample has 60 items worth 183,000 and two valuables worth 5,000;
  // with this one there are 63 records and 188,700.
  RecordBuffer& valuable = program.ctx.record(FileId::Valuable);
  valuable.clearBlank();
  valuable.setText(VAL::VALUABLE, "OLD CLOCK");
  valuable.setText(VAL::LOCATION, "KITCHEN");
  valuable.setText(VAL::INSURED, "NO");
  valuable.setNumber(VAL::VALUE, 700);
  program.ctx.file(FileId::Valuable).add();

  struct Case {
    const char* what;
    ClaimOptions options;
    const char* records;
    const char* total;
  };
  // The kitchen's 30 items worth 90,000 and the clock give 31 records and 90,700. Insured only
  // drops the clock but keeps all the items, which gives 62 and 188,000.
  const Case cases[] = {
      {"everything", choosing(ClaimRegisters::All), "63", "188,700"},
      {"the valuables", choosing(ClaimRegisters::Valuables), "3", "5,700"},
      {"a room, in small letters", choosing(ClaimRegisters::All, "kitchen"), "31", "90,700"},
      {"the insured valuables and every item", choosing(ClaimRegisters::All, "", true), "62", "188,000"},
      {"a room nothing is in", choosing(ClaimRegisters::Items, "ATTIC"), "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ClaimSummary summary = claim(c.options);
    const std::vector<std::string> pages = pagesOf(pdf);
    // Even a claim with no records has its cover and its summary, and both are read below.
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(amountAfter(pages[0], "Records"), c.records);
    EXPECT_EQ(amountAfter(pages[0], "Total value"), c.total);
    EXPECT_EQ(std::to_string(summary.records), c.records);
    // The grand total is looked for only where both registers are chosen.
    if (c.options.registers == ClaimRegisters::All) {
      EXPECT_EQ(amountAfter(pages[1], "Grand total"), c.total);
    }
  }
}

TEST_F(ClaimReport, PhotosAndReceiptsAreOnTheirRecordsPagesAndAJpegGoesInAsItIs) {
  const auto& dir = program.dir.path();
  writeSample(dir, "tv.jpg", sampleJpeg(1200, 900, 70));
  for (int i = 0; i < 4; ++i) writeSample(dir, "scratch" + std::to_string(i) + ".png", samplePng(300, 200));
  writeSample(dir, "sofa.jpg", sampleJpeg(640, 480, 90));
  writeSample(dir, "upright.jpg", sampleJpeg(400, 200, 50, 6));  // stored lying down, seen turned a quarter
  {
    // A receipt of two pages, made by the program's own virtual printer.
    std::ofstream out(dir / "receipt.pdf", std::ios::binary);
    // The renderer writes into the stream by reference, so it must be finished while the stream is
    // open. The end of this block then closes the file, and the receipt is complete on disk before
    // the claim reads it.
    const auto renderer = makePdfRenderer(letterPaper(), [&](std::string_view b) { out.write(b.data(), b.size()); });
    renderer->print("RECEIPT FOR A SOFA\r\n\fPAID IN FULL\r\n\f");
    renderer->finish();
  }
  const std::vector<uint32_t> places = itemPlaces();
  // Keyed by the record's place in the file, while the page of each record follows from key order;
  // itemPlaces joins the two, so places[0] is the item on page 3. Only the receipt has its last
  // value true.
  std::map<uint32_t, std::vector<ClaimAttachment>> attached{
      {places[0], {{dir / "tv.jpg", "tv.jpg", false}}},
      {places[1],
       {{dir / "scratch0.png", "scratch0.png", false}, {dir / "scratch1.png", "scratch1.png", false},
        {dir / "scratch2.png", "scratch2.png", false}, {dir / "scratch3.png", "scratch3.png", false}}},
      {places[2], {{dir / "upright.jpg", "upright.jpg", false}}},
      {places[3], {{dir / "receipt.pdf", "receipt.pdf", true}, {dir / "sofa.jpg", "sofa.jpg", false}}},
  };
  // Asked for a record's attachments by file and place. A place that is not in the map gives an
  // empty list, and that item's page has no pictures.
  const ClaimSummary summary = claim(choosing(ClaimRegisters::Items), [&](FileId file, uint32_t place) {
    EXPECT_EQ(file, FileId::Items);
    const auto found = attached.find(place);
    return found == attached.end() ? std::vector<ClaimAttachment>{} : found->second;
  });
  EXPECT_EQ(qpdfProblems(pdf), "");
  // The photos are 1 + 4 + 1 + 1; the two pages of the receipt are not counted as pictures.
  EXPECT_EQ(summary.pictures, 7);
  EXPECT_TRUE(summary.unreadable.empty());

  // Pages: 1 cover, 2 summary, 3 the first item, 4 the second, 5 the third, 6 the
  // fourth, 7 and 8 its receipt, then the rest.
  const std::vector<ImageOnPage> expected = {
      {3, 1200, 900, "jpeg"}, {4, 300, 200, "image"}, {4, 300, 200, "image"},
      {4, 300, 200, "image"}, {4, 300, 200, "image"}, {5, 400, 200, "jpeg"}, {6, 640, 480, "jpeg"},
  };
  // The turned photo is listed as 400 by 200, the way its pixels are stored, because the turning
  // is done when it is drawn.
  const std::vector<ImageOnPage> images = imagesOf(pdf);
  EXPECT_EQ(images, expected);
  for (const ImageOnPage& image : images) EXPECT_EQ(image.ppiAcross, image.ppiDown) << "page " << image.page;
  const std::vector<std::string> pages = pagesOf(pdf);
  // The 62 pages of the plain claim and the two of the receipt, which come straight after the page
  // of their own record and move the later items down.
  ASSERT_EQ(pages.size(), 64u);
  EXPECT_NE(pages[6].find("RECEIPT FOR A SOFA"), std::string::npos);
  EXPECT_NE(pages[6].find("receipt.pdf, page 1 of 2"), std::string::npos);
  EXPECT_NE(pages[7].find("PAID IN FULL"), std::string::npos);
  EXPECT_NE(pages[5].find("receipt.pdf, sofa.jpg"), std::string::npos);

  // The JPEG's own bytes, not decoded and encoded again.
  commandOutput("pdfimages -j -f 3 -l 3 " + quoted(pdf) + " " + quoted(dir / "out"));
  // Page 3 has one picture, so the first file pdfimages writes for it is the television's photo,
  // and it must equal the sample byte for byte.
  EXPECT_EQ(fileBytes(dir / "out-000.jpg"), fileBytes(dir / "tv.jpg"));
}

TEST_F(ClaimReport, F9InTheReportMenuAsksForTheHouseholdOnceAndMakesThePdfInTheDataDirectory) {
  HeadlessConsole& keys = program.console;
  // The first visit fills in the name and one address line, passes the remaining lines with Enter,
  // makes the report with F10 and leaves with Ctrl-Esc. The second visit only opens the prompt and
  // leaves it, and Esc then ends the menu.
  keys.type(kClaimReportKey);
  keys.typeText("THE SMITHS");
  keys.type(Key::Enter);
  keys.typeText("12 ELM ST");
  keys.type({Key::Enter, Key::Enter, Key::Enter, Key::F10, Key::CtrlEsc});
  // Again: the household is there already.
  keys.type({kClaimReportKey, Key::CtrlEsc, Key::Esc});
  std::vector<std::string> screens;
  // The screen is kept before each key is taken, so counting from the end gives the screen a key
  // was typed at: the last belongs to Esc, the second from last to the second Ctrl-Esc, the fourth
  // from last to the Ctrl-Esc after F10.
  keys.beforeKey = [&] { screens.push_back(program.ctx.screen.text()); };
  EXPECT_TRUE(program.run(REPORT_MENU));

  // One address line is kept: the lines passed empty are not stored.
  EXPECT_EQ(readHousehold(program.dir.path()), (Household{"THE SMITHS", {"12 ELM ST"}}));
  const auto made = program.dir.path() / "insurance-claim-20261222.pdf";
  ASSERT_TRUE(std::filesystem::exists(made));
  const std::vector<std::string> pages = pagesOf(made);
  ASSERT_EQ(pages.size(), 64u);  // both registers
  EXPECT_NE(pages[0].find("THE SMITHS"), std::string::npos);
  EXPECT_EQ(amountAfter(pages[1], "Total home inventory"), inventoryTotal());
  ASSERT_GE(screens.size(), 10u);
  const std::string& afterF10 = screens[screens.size() - 4];  // waiting for the Ctrl-Esc that leaves
  EXPECT_NE(afterF10.find("Done: 64 pages, 62 records, total 188,000"), std::string::npos) << afterF10;
  const std::string& again = screens[screens.size() - 2];
  EXPECT_NE(again.find("THE SMITHS"), std::string::npos) << again;
  EXPECT_NE(again.find("12 ELM ST"), std::string::npos);
}

TEST(ClaimPictures, APhotoIsMeasuredAsItIsSeenAndAFileOfNoKnownKindIsNone) {
  TempDirectory dir;
  // The last argument is the orientation stored in the photo. 6 is a quarter turn, so 40 by 20 is
  // measured as 20 by 40; 3 is half a turn, which leaves the width at 40.
  writeSample(dir.path(), "upright.jpg", sampleJpeg(40, 20, 200, 6));  // stored lying down, seen turned a quarter
  writeSample(dir.path(), "level.jpg", sampleJpeg(40, 20, 200, 3));
  // Plain text under a photo's name: the kind is judged by the contents, so this gives no size,
  // and neither does a file that does not exist.
  writeFileBytes(dir.path() / "notes.jpg", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
  const auto doc = pdfLibrary().document(letterPaper(), [](std::string_view) {}, "");
  const auto upright = doc->pictureSize(dir.path() / "upright.jpg");
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->width, 20);
  EXPECT_EQ(upright->height, 40);
  const auto level = doc->pictureSize(dir.path() / "level.jpg");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->width, 40);
  EXPECT_FALSE(doc->pictureSize(dir.path() / "notes.jpg"));
  EXPECT_FALSE(doc->pictureSize(dir.path() / "missing.jpg"));
  doc->finish();
}

}  // namespace
}  // namespace domira::testing
