// The valuables register through SHOW_VAL and GET_VALUABLE: the total over the whole
// file, the insured menu, and the comments kept with their record.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "lists/register_fixture.h"
#include "lists/registers.h"
#include "registers/record_on_file.h"

namespace domira {
namespace {

using testing::Scenario;

uint32_t addValuable(Scenario& s, std::string_view name, int64_t value, std::string_view insured = "YES",
                     std::string_view comments = "") {
  RecordFile& f = s.t.ctx.file(FileId::Valuable);
  f.clearBlank();
  f.buffer().setText(VAL::VALUABLE, name);
  f.buffer().setNumber(VAL::VALUE, value);
  f.buffer().setText(VAL::INSURED, insured);
  f.buffer().setText(VAL::LOCATION, "SAFE");
  f.buffer().setMemo(comments);
  f.add();
  return f.pointer();
}

RecordBuffer valuableOnFile(Scenario& s, uint32_t recordNumber) {
  return testing::recordOnFile(s, FileId::Valuable, recordNumber);
}

std::string numbered(int n) {
  char name[24];
  std::snprintf(name, sizeof name, "VALUABLE %02d", n);
  return name;
}

TEST(ValuablesList, TotalsEveryRecordIncludingThoseNotListed) {
  Scenario s;
  for (int n = 1; n <= 8; ++n) addValuable(s, numbered(n), 100 * n);
  addValuable(s, "", 5000);  // not in the key, so never listed
  for (int n = 9; n <= 17; ++n) addValuable(s, numbered(n), 100 * n);
  EXPECT_FALSE(s.run(SHOW_VAL));

  for (int n = 1; n <= 15; ++n) EXPECT_EQ(s.trimmedCells(5 + n, 5, 35), numbered(n)) << "row " << 5 + n;
  EXPECT_EQ(s.cells(6, 41, 20), "SAFE                ");
  EXPECT_EQ(s.cells(6, 70, 7), "    100");
  // 100 + 200 + ... + 1,700 over all seventeen, and the unlisted 5,000.
  EXPECT_EQ(s.totalShown(), "    20,300");
  EXPECT_EQ(s.cells(2, 32, 19), "Valuables Inventory");
  EXPECT_EQ(s.attrAt(2, 32), attr(colour::White, colour::Blue));
  EXPECT_EQ(s.attrAt(1, 1), attr(colour::Yellow, colour::Blue));
}

TEST(ValuableForm, ANewValuableSavedWithCtrlEnterIsInsured) {
  Scenario s;
  s.type("RING");  // the empty list opens the add form at once
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_VAL));

  const RecordBuffer saved = valuableOnFile(s, 1);
  EXPECT_EQ(saved.text(VAL::VALUABLE).substr(0, 5), "RING ");
  EXPECT_EQ(saved.text(VAL::INSURED), "YES");
  EXPECT_EQ(s.trimmedCells(6, 5, 35), "RING");
}

TEST(ValuableForm, ChangingAValuableThatHoldsNoHighlightsNo) {
  Scenario s;
  const uint32_t watch = addValuable(s, "WATCH", 250, "NO");
  // Enter on the row opens the form; four fields lead to the insured menu, which is
  // taken as it stands.
  s.type({Key::Enter, Key::Enter, Key::Enter, Key::Enter, Key::Enter});
  const size_t atTheMenu = s.t.console.keysLeft();
  s.type({Key::Enter, Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_VAL));

  s.lookAtWait(atTheMenu);
  const auto [row, col] = s.find("INSURED  :");
  ASSERT_NE(row, 0);
  EXPECT_EQ(s.cells(row, col + 15, 3), "YES");
  EXPECT_EQ(s.cells(row, col + 19, 2), "NO");
  EXPECT_EQ(s.attrAt(row, col + 19), attr(colour::Red, colour::LightGrey));
  EXPECT_EQ(s.attrAt(row, col + 15), attr(colour::White, colour::Red));
  EXPECT_EQ(valuableOnFile(s, watch).text(VAL::INSURED), "NO ");
}

TEST(ValuableForm, MovingTheHighlightStoresTheOtherChoice) {
  Scenario s;
  const uint32_t watch = addValuable(s, "WATCH", 250, "NO");
  s.type({Key::Enter, Key::Enter, Key::Enter, Key::Enter, Key::Enter, Key::Left, Key::Enter, Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_VAL));
  EXPECT_EQ(valuableOnFile(s, watch).text(VAL::INSURED), "YES");
}

uintmax_t memoFileSize(Scenario& s) { return std::filesystem::file_size(s.t.dir.path() / "VALUABLE.MEM"); }

TEST(ValuableForm, ADeletedValuablesCommentSpaceIsUsedAgain) {
  Scenario s;
  addValuable(s, "BROOCH", 40, "YES", "SILVER, FROM AUNT MAY");
  const uintmax_t withOne = memoFileSize(s);
  // Del on the row and Enter at the confirmation remove the record and its comments.
  s.type({Key::Del});
  const size_t atTheConfirmation = s.t.console.keysLeft();
  s.type({Key::Enter});
  // The list is empty again and offers an add: a new valuable with comments.
  s.type("CAMEO");
  for (int n = 0; n < 6; ++n) s.type({Key::Enter});
  s.type("IVORY ON SHELL");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_VAL));

  ASSERT_EQ(s.firstFieldsOnFile(FileId::Valuable), std::vector<std::string>{"CAMEO"});
  EXPECT_EQ(s.t.ctx.record(FileId::Valuable).memo().substr(0, 15), "IVORY ON SHELL ");
  EXPECT_EQ(memoFileSize(s), withOne);

  // The form showed the record and its comments, waiting at the confirmation.
  s.lookAtWait(atTheConfirmation);
  EXPECT_NE(s.find("Press Enter to Delete").first, 0);
  EXPECT_NE(s.find("SILVER, FROM AUNT MAY").first, 0);
  EXPECT_NE(s.find("BROOCH").first, 0);
  EXPECT_FALSE(s.seen.cursor.visible);
}

}  // namespace
}  // namespace domira
