// The virtual printer against byte streams whose pages are known, read back as a viewer
// reads the PDF.
#include "pdf/pdf_renderer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pc/cell_screen.h"
#include "testing/pdf_tools.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

const std::string kCondensedOn = "\x1b\x0f";
const std::string kCondensedOff = "\x1b\x12";

// Column i shows the last digit of i, so digits(12) is "123456789012"; a column lost, doubled or
// moved changes the text, which a run of one letter would hide.
std::string digits(int columns) {
  std::string s;
  for (int i = 1; i <= columns; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// Draws the stream and writes the PDF to a file of the directory; checks it with qpdf.
std::filesystem::path printed(const TempDirectory& dir, std::string_view stream, const Paper& paper,
                              const std::string& name = "out.pdf") {
  const auto path = dir.path() / name;
  std::ofstream out(path, std::ios::binary);
  // The sink writes into the stream above by reference, so the stream must stay open through
  // finish, which still sends bytes. Closing it then flushes the file before qpdf reads it.
  const auto renderer = makePdfRenderer(paper, [&](std::string_view bytes) { out.write(bytes.data(), bytes.size()); });
  renderer->print(stream);
  renderer->finish();
  out.close();
  EXPECT_EQ(qpdfProblems(path), "");
  return path;
}

std::vector<std::string> trimmed(std::vector<std::string> pages) {
  for (std::string& page : pages) page = trimmedPage(page);
  return pages;
}

struct StreamCase {
  const char* what;
  std::string stream;
  Paper paper;
  std::string reads;  // the stream whose text the pages show; empty: the stream itself
  // Has to match the pitch the stream prints in, because the reader of the PDF uses it to turn
  // positions back into columns.
  double pitch = kPicaPitch;
};

TEST(PdfRenderer, ThePagesShowTheStreamsTextPageByPageOnePagePerFormFeed) {
  // The page ends in a form feed with a carriage return after it, and that return alone must not
  // begin another page. The accented letters are single bytes of code page 437, such as 0x82 for
  // é.
  const std::string listPage = "\n\n\r" + kCondensedOn + std::string(52, ' ') + "HOME INVENTORY AS OF DEC 22, 2026" +
                               "\n\n\n\r" + std::string(13, ' ') + "ROOM" + "\n\r" + std::string(13, ' ') +
                               std::string(114, '=') + "\r\n\r" + std::string(13, ' ') + "Kitchen        Jos\x82 M\x81ller" +
                               "\r\n\r" + digits(131) + "\r\n\r\n\r" + std::string(67, ' ') + "PAGE   1 " + kCondensedOff +
                               "\r\n\r\f\r";
  // No form feed here: a label is six line feeds long, four before its last text line and two
  // after it, so the pages have to come from counting lines.
  const std::string label = "\n\r Ana B\xa2lint\n\r 12 Elm St\n\r Springfield, IL\n\r" + std::string(21, ' ') +
                            "62701-0000\r\n\n\r";
  // Again without a form feed, so the second sheet can come only from the line feeds running over
  // the end of the form.
  std::string pastTheForm = "top\r";
  for (int i = 0; i < 70; ++i) pastTheForm += '\n';
  pastTheForm += "after seventy line feeds\r\n";

  // Where the printer breaks a line itself, the fourth member spells out the stream with the break
  // in it: 85 pica digits read as 80 and then "12345", and 140 condensed ones as 136 and then
  // "7890". The literal "A\x1b" "B" is in two parts because B is a hex digit and would be taken
  // into the escape.
  const StreamCase cases[] = {
      {"a condensed list page with accented names", listPage + listPage, letterPaper(), "", kCondensedPitch},
      {"the same on A4", listPage, a4Paper(), "", kCondensedPitch},
      {"text after the last form feed is one more page", listPage + kCondensedOn + "last words\r\n", letterPaper(), "", kCondensedPitch},
      {"a blank page between two form feeds is a page", "one\f\ftwo\f", letterPaper(), ""},
      {"labels, one page each", "\r\r" + label + label + label + "\r\r\r", labelStock(), ""},
      {"a pica line past the carriage goes on at the next line", digits(85) + "\r\n", letterPaper(),
       digits(80) + "\r\n" + digits(85).substr(80) + "\r\n"},
      // 136 condensed characters fill the 8-inch carriage.
      {"a condensed line past the carriage too", kCondensedOn + digits(140) + "\r\n", letterPaper(),
       digits(136) + "\r\n" + digits(140).substr(136) + "\r\n", kCondensedPitch},
      {"line feeds past the form go on to the next sheet", pastTheForm, letterPaper(), ""},
      {"an escape sequence the printer does not know prints as it stands", "A\x1b" "B\x1b\r\n", letterPaper(),
       "A\x1b" "B\x1b\r\n"},
  };
  TempDirectory dir;
  int n = 0;
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pdf = printed(dir, c.stream, c.paper, "case" + std::to_string(++n) + ".pdf");
    // The expected pages are worked out from the stream with the paper's own line count, so the
    // same helper serves letter, A4 and labels.
    const std::vector<std::string> expected = streamPageTexts(c.reads.empty() ? c.stream : c.reads, c.paper.lines);
    EXPECT_EQ(trimmed(pdfPageTexts(pdf, c.pitch)), expected);
    EXPECT_EQ(pdfInfo(pdf, "Pages"), std::to_string(expected.size()));
  }
}

TEST(PdfRenderer, EachLineIsOneRunOfTextWithItsBlanksSoTheColumnsCopyOut) {
  const std::string page = "\r" + kCondensedOn + std::string(13, ' ') + "ROOM" + std::string(13, ' ') + "ITEM" +
                           std::string(60, ' ') + "VALUE\r\n\r" + std::string(13, ' ') + "KITCHEN        TOASTER" +
                           std::string(58, ' ') + "   25  \r\n\r" + std::string(13, ' ') + "DEN            SOFA" +
                           std::string(61, ' ') + "1,250\r\n\f";
  TempDirectory dir;
  const auto pdf = printed(dir, page, letterPaper());
  // Page contents in a PDF are usually compressed; qpdf's --qdf form writes them out plainly, so
  // the text operators and strings can be searched for.
  const std::string content = commandOutput("qpdf --qdf --object-streams=disable '" + pdf.string() + "' - 2>&1");
  int runs = 0;
  // Tj and TJ are the two operators that show text. Three printed lines must give three of them; a
  // line drawn word by word would give more.
  for (size_t at = 0; (at = content.find("Tj", at)) != std::string::npos; ++at) ++runs;
  for (size_t at = 0; (at = content.find("TJ", at)) != std::string::npos; ++at) ++runs;
  EXPECT_EQ(runs, 3);
  // The 58 blanks and the three in front of "25" make 61 inside one string, while the two blanks
  // after it are left off.
  EXPECT_NE(content.find("(KITCHEN        TOASTER" + std::string(61, ' ') + "25)"), std::string::npos);
  // Copied out as `pdftotext -layout` lays it out, every column where the printer put it.
  EXPECT_EQ(trimmed(pdfPageTexts(pdf, kCondensedPitch)), streamPageTexts(page));
}

TEST(PdfRenderer, AnEmptyStreamOrOneOfControlsOnlyIsOneBlankPage) {
  TempDirectory dir;
  for (const std::string stream : {"", "\r\r\r\n\n", "\x1b\x0f\x1b\x12"}) {
    const auto pdf = printed(dir, stream, letterPaper());
    EXPECT_EQ(pdfInfo(pdf, "Pages"), "1");
    EXPECT_EQ(trimmed(pdfPageTexts(pdf, kPicaPitch)), std::vector<std::string>{""});
  }
}

TEST(PdfRenderer, EveryCodePage437CharacterPrintsWithARealGlyph) {
  const std::array<uint32_t, 256> glyphs = printerFontGlyphs();
  // Index 0 in a font stands for the missing glyph, so a zero here would mean a character drawn as
  // an empty box or not at all.
  for (int b = 0; b < 256; ++b) EXPECT_NE(glyphs[static_cast<size_t>(b)], 0u) << "byte " << b;

  // Every byte that is not a printer control, 32 to a line; the last, 0xFF, is a blank.
  std::string stream;
  for (int b = 0; b < 255; ++b) {
    // These four would move the position or begin a command instead of printing. The bytes 0x0f
    // and 0x12 stay in, as they switch the pitch here only behind an escape.
    if (b == '\r' || b == '\n' || b == '\f' || b == 0x1b) continue;
    stream += static_cast<char>(b);
    // The length counts the line ends too: the first break comes after 32 characters and the later
    // ones after 31, far below the 80 columns at which a line would be broken by the printer.
    if (stream.size() % 33 == 32) stream += "\r\n";
  }
  TempDirectory dir;
  const auto pdf = printed(dir, stream, letterPaper());
  EXPECT_EQ(trimmed(pdfPageTexts(pdf, kPicaPitch)), streamPageTexts(stream));
}

TEST(PdfRenderer, TheWidestLinesFitInsideEveryPage) {
  TempDirectory dir;
  struct Sheet {
    Paper paper;
    const char* size;
  };
  for (const Sheet& sheet : {Sheet{letterPaper(), "612 x 792 pts (letter)"}, Sheet{a4Paper(), "595.276 x 841.89 pts (A4)"}}) {
    SCOPED_TRACE(sheet.size);
    const auto condensed = printed(dir, kCondensedOn + digits(131) + "\r\n", sheet.paper, "condensed.pdf");
    EXPECT_EQ(pdfInfo(condensed, "Page size"), sheet.size);
    const TextExtent c = pdfTextExtent(condensed);
    EXPECT_GT(c.left, 0);
    EXPECT_LT(c.right, sheet.paper.width);
    // At 17.1 characters to the inch, not squeezed to fit.
    EXPECT_NEAR(c.right - c.left, 131 * 72 / 17.1, 2);

    const TextExtent p = pdfTextExtent(printed(dir, digits(80) + "\r\n", sheet.paper, "pica.pdf"));
    EXPECT_LT(p.right, sheet.paper.width);
    // Ten characters to the inch are 7.2 points each, so 80 of them take 576 points of A4's 595.
    EXPECT_NEAR(p.right - p.left, 80 * 7.2, 2);
  }
  // 31 characters at 7.2 points are 223.2 points, inside the label's 252.
  const auto label = printed(dir, "\n\r" + std::string(31, 'W') + "\r\n", labelStock(), "label.pdf");
  EXPECT_EQ(pdfInfo(label, "Page size"), "252 x 67.5 pts");
  EXPECT_LT(pdfTextExtent(label).right, labelStock().width);
}

TEST(PdfRenderer, EachPageReachesTheSinkWhenItIsDone) {
  size_t received = 0;
  const auto renderer = makePdfRenderer(letterPaper(), [&](std::string_view bytes) { received += bytes.size(); });
  std::vector<size_t> afterPage;
  for (int page = 0; page < 3; ++page) {
    // The form feed completes the page, so its bytes must have reached the sink when print
    // returns; a renderer that kept everything until finish would show no growth between pages.
    renderer->print("\r\x1b\x0f" + digits(131) + "\r\n" + std::string(40, '\n') + "PAGE\f");
    afterPage.push_back(received);
  }
  EXPECT_EQ(renderer->pagesDone(), 3);
  EXPECT_LT(afterPage[0], afterPage[1]);
  EXPECT_LT(afterPage[1], afterPage[2]);
  // The end of a PDF, with its table of objects, can be written only after the last page, hence
  // the further bytes.
  renderer->finish();
  EXPECT_GT(received, afterPage[2]);
}

}  // namespace
}  // namespace domira::testing
