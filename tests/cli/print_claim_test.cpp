// `domira print claim` through the real program: the PDF and the household it is made
// for, and what it refuses.
#include <gtest/gtest.h>

#include "cli/run_domira.h"
#include "reports/household.h"
#include "testing/attachment_samples.h"
#include "testing/pdf_tools.h"
#include "testing/sample_household.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

class ClaimCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    program.openFiles();
    fillSampleHousehold(program.ctx);
    attachToFirstItem();
    for (const FileDef& def : kFiles) program.ctx.file(def.id).close();
    program.ctx.directoryLock.release();  // for the commands to take
  }
  Ran run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-d", program.dir.path().string(), "print"});
    return runDomira(arguments, program.dir.path());
  }
  // A photo and a one-page receipt on the first item in key order, through the store.
  void attachToFirstItem() {
    RecordFile& items = program.ctx.file(FileId::Items);
    items.setToKeyStart();
    items.next();
    const uint32_t first = items.pointer();
    const auto& dir = program.dir.path();
    for (const auto& file : {writeSample(dir, "tv.jpg", sampleJpeg(320, 240)), writeSample(dir, "receipt.pdf", samplePdf())})
      ASSERT_TRUE(program.ctx.attachments.attach(FileId::Items, first, file).ok());
  }
  TestProgram program;
};

TEST_F(ClaimCommand, MakesThePdfForTheHouseholdKeptInTheDataDirectory) {
  std::string why;
  ASSERT_TRUE(saveHousehold(program.dir.path(), {"THE SMITH FAMILY", {"12 Elm Street"}}, why)) << why;
  const Ran ran = run({"claim", "--register", "items", "--room", "SALÇN", "--pdf", "claim.pdf"});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  const auto pdf = program.dir.path() / "claim.pdf";
  EXPECT_EQ(qpdfProblems(pdf), "");
  EXPECT_EQ(pdfInfo(pdf, "Pages"), "32");  // cover, summary, the thirty items of the room
  const std::string text = commandOutput("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("THE SMITH FAMILY"), std::string::npos);
  EXPECT_NE(text.find("12 Elm Street"), std::string::npos);
  EXPECT_EQ(text.find("KITCHEN"), std::string::npos);
}

TEST_F(ClaimCommand, WithoutAHouseholdItSaysHowToGiveOneAndStillMakesTheReport) {
  const Ran ran = run({"claim", "--pdf", "claim.pdf"});
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_NE(ran.err.find("domira: the household's name and address are not kept yet"), std::string::npos) << ran.err;
  const auto pdf = program.dir.path() / "claim.pdf";
  EXPECT_EQ(pdfInfo(pdf, "Pages"), "65");  // cover, summary, sixty items, two valuables, a receipt
  // The first item's photo on its page, the JPEG as it is.
  const std::string images = commandOutput("pdfimages -list '" + pdf.string() + "'");
  EXPECT_NE(images.find("\n   3     0 image     320   240  rgb     3   8  jpeg"), std::string::npos) << images;
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3);
  EXPECT_FALSE(std::filesystem::exists(program.dir.path() / kHouseholdFile));
}

TEST_F(ClaimCommand, RefusesAPrinterAndOptionsThatAreNotItsOwn) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  const Case cases[] = {
      {{"claim", "--printer", "out.prn"}, "the claim report is a PDF: give --pdf FILE, not --printer"},
      {{"claim"}, "the claim report is a PDF: give --pdf FILE"},
      {{"claim", "--register", "papers", "--pdf", "c.pdf"}, "--register takes items, valuables or all, not 'papers'"},
      {{"inventory", "--insured", "--pdf", "c.pdf"}, "--register, --room and --insured are for the claim report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Ran ran = run(c.arguments);
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
  }
  EXPECT_FALSE(std::filesystem::exists(program.dir.path() / "c.pdf"));
  EXPECT_FALSE(std::filesystem::exists(program.dir.path() / "out.prn"));
}

}  // namespace
}  // namespace domira::testing
