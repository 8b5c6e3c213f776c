// The important papers register through SHOW_PAPERS and GET_PAPERS: a page of 16 rows,
// and the location and type of paper typed by hand or taken from their pick lists.
#include <gtest/gtest.h>

#include "lists/register_fixture.h"
#include "lists/registers.h"

namespace domira {
namespace {

using testing::Scenario;

void addLookup(Scenario& s, FieldRef field, std::string_view value) {
  RecordFile& f = s.t.ctx.file(field.file);
  f.clearBlank();
  f.buffer().setText(field, value);
  f.add();
}

// The only paper on file, read by its key.
RecordBuffer onlyPaper(Scenario& s) {
  EXPECT_EQ(s.firstFieldsOnFile(FileId::Papers).size(), 1u);
  return s.t.ctx.record(FileId::Papers);
}

class PaperForm : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::string_view place : {"BANK VAULT", "DESK", "SAFE"}) addLookup(s, LOC::LOCATION, place);
    for (std::string_view kind : {"BOND", "DEED", "WILL"}) addLookup(s, PAT::TYPE_PAPER, kind);
    s.type("HOUSE");  // the empty list opens the add form at once, in the title
    s.type({Key::Enter});
  }
  Scenario s;
};

TEST_F(PaperForm, ALocationTypedByHandIsSavedAsTyped) {
  s.type("SHOE BOX");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_PAPERS));
  EXPECT_EQ(onlyPaper(s).text(PAP::LOCATION), "SHOE BOX            ");
}

TEST_F(PaperForm, TheListsOpenAtTheTypedValueAndAChoiceFillsTheField) {
  s.type("DE");
  s.type({Key::F1, Key::Enter});             // the location list, on DESK
  s.type({Key::F1, Key::Down, Key::Enter});  // the type list from its first row: BOND, then DEED
  const size_t afterTheChoices = s.t.console.keysLeft();
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_PAPERS));

  s.lookAtWait(afterTheChoices);
  const auto [row, col] = s.find("VALUE       :");
  ASSERT_NE(row, 0);
  EXPECT_EQ(s.seen.cursor.row, row);  // the choice of a type moved the cursor on to the value
  EXPECT_EQ(s.cells(row - 2, col + 13, 20), "DESK                ");
  EXPECT_EQ(s.cells(row - 1, col + 13, 20), "DEED                ");
  const RecordBuffer paper = onlyPaper(s);
  EXPECT_EQ(paper.text(PAP::LOCATION), "DESK                ");
  EXPECT_EQ(paper.text(PAP::TYPE_PAPER), "DEED                ");
}

TEST_F(PaperForm, LeavingTheListWithoutAChoiceKeepsTheCursorInTheBlankField) {
  s.type({Key::F1, Key::Esc});
  EXPECT_FALSE(s.run(SHOW_PAPERS));
  const auto [row, col] = s.find("LOCATION    :");
  ASSERT_NE(row, 0);
  EXPECT_EQ(s.seen.cursor.row, row);
  EXPECT_EQ(s.seen.cursor.col, col + 13);
  EXPECT_EQ(s.cells(row, col + 13, 20), std::string(20, ' '));
}

std::string numbered(int n) { return "PAPER " + std::string(n < 10 ? "0" : "") + std::to_string(n); }

void addNumberedPapers(Scenario& s, int count) {
  RecordFile& f = s.t.ctx.file(FileId::Papers);
  for (int n = 1; n <= count; ++n) {
    f.clearBlank();
    f.buffer().setText(PAP::TITLE, numbered(n));
    f.buffer().setNumber(PAP::DATE_ACQUIRE, 588);
    f.add();
  }
}

TEST(PapersList, FillsSixteenRowsAndScrollsThemByOne) {
  Scenario s;
  addNumberedPapers(s, 17);
  for (int n = 0; n < 16; ++n) s.type({Key::Down});
  EXPECT_FALSE(s.run(SHOW_PAPERS));
  EXPECT_EQ(s.trimmedCells(6, 5, 35), "PAPER 02");
  EXPECT_EQ(s.trimmedCells(21, 5, 35), "PAPER 17");
  EXPECT_EQ(s.cells(21, 63, 5), "05/88");
  EXPECT_EQ(s.attrAt(21, 4), attr(colour::LightGrey, colour::Black));  // the bar on the last row
  EXPECT_EQ(s.cells(2, 29, 25), "Important Paper Inventory");
  EXPECT_EQ(s.attrAt(1, 1), attr(colour::Yellow, colour::Green));
  EXPECT_EQ(s.find("Total"), std::make_pair(0, 0));
}

TEST(PapersList, PgDnOnExactlyOnePageShowsTheSamePage) {
  Scenario s;
  addNumberedPapers(s, 16);
  s.type({Key::PgDn});
  EXPECT_FALSE(s.run(SHOW_PAPERS));
  EXPECT_EQ(s.trimmedCells(6, 5, 35), "PAPER 01");
  EXPECT_EQ(s.trimmedCells(21, 5, 35), "PAPER 16");
}

}  // namespace
}  // namespace domira
