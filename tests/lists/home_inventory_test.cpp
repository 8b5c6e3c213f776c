// The home inventory list run through SHOW_ITEMS with scripted keys: the page, the bar
// and the total as the user sees them, and the file on disk after adds, changes and
// deletes made through the item form.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "lists/register_fixture.h"
#include "lists/registers.h"
#include "shell/main_menu.h"

namespace domira {
namespace {

using testing::addNumberedItems;
using testing::itemName;
using testing::itemNames;
using testing::Scenario;

TEST(HomeInventoryList, OpensOnTheFirstPageWithTheWholeFileInTheTotal) {
  Scenario s;
  // DOP 1288 is shown as 12/88, and twenty records are five more than the fifteen rows of a page
  // can hold.
  for (int n = 1; n <= 20; ++n) s.addItem(itemName(n), "DEN", n * 100, 1288);
  EXPECT_FALSE(s.run(SHOW_ITEMS));

  EXPECT_EQ(s.itemsShown(), itemNames(1, 15));
  EXPECT_EQ(s.barRow(), 6);
  EXPECT_EQ(s.cells(6, 43, 15), "DEN            ");
  EXPECT_EQ(s.cells(6, 61, 5), "12/88");
  EXPECT_EQ(s.cells(6, 70, 7), "    100");
  EXPECT_EQ(s.totalShown(), "    21,000");  // 100 + 200 + ... + 2000, the last five not shown
  EXPECT_EQ(s.trimmedCells(2, 34, 14), "Home Inventory");
  EXPECT_EQ(s.cells(21, 61, 5), "Total");
}

// One letter per cell attribute: y yellow on cyan (the band), w white on cyan, . black on
// light grey (the list area), B the bar (light grey on black).
std::string colourRow(const Scenario& s, int row) {
  std::string out;
  for (int col = 1; col <= kScreenCols; ++col) {
    const uint8_t a = s.attrAt(row, col);
    out += a == attr(colour::Yellow, colour::Cyan)        ? 'y'
           : a == attr(colour::White, colour::Cyan)       ? 'w'
           : a == attr(colour::Black, colour::LightGrey)  ? '.'
           : a == attr(colour::LightGrey, colour::Black)  ? 'B'
                                                          : '?';
  }
  return out;
}

TEST(HomeInventoryList, ScreenColours) {
  Scenario s;
  s.addItem("CLOCK", "DEN", 100);
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  // Each expected row adds up to 80 columns: row 6 is 2 + 1 + 74 + 1 + 2, so the bar covers
  // columns 4 to 77.
  const std::string band(80, 'y');
  EXPECT_EQ(colourRow(s, 1), band);
  EXPECT_EQ(colourRow(s, 2), std::string(33, 'y') + std::string(14, 'w') + std::string(33, 'y'));
  EXPECT_EQ(colourRow(s, 4), "yyyy" + std::string(72, 'w') + "yyyy");
  EXPECT_EQ(colourRow(s, 5), "yy" + std::string(76, '.') + "yy");
  EXPECT_EQ(colourRow(s, 6), "yy." + std::string(74, 'B') + ".yy");
  EXPECT_EQ(colourRow(s, 21), std::string(59, 'y') + std::string(19, '.') + "yy");
  // "Press" white, "↑↓" yellow, "to Point" white, "Insert" yellow, "to Add" white.
  EXPECT_EQ(colourRow(s, 23), "yyyyy" "wwwww" "yyyy" "wwwwwwww" + std::string(46, 'y') + "wwwwww" "yyyyyy");
}

TEST(HomeInventoryList, AShortFileStaysOnItsOnePage) {
  Scenario s;
  addNumberedItems(s, 3);
  s.type({Key::PgDn});
  // Neither key finds a further page, but Ctrl-PgDn still takes the bar to the last filled row,
  // which is 8 for three records starting at row 6.
  s.type({Key::CtrlPgDn});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.itemsShown(), itemNames(1, 3));
  EXPECT_EQ(s.trimmedCells(9, 4, 74), "");
  EXPECT_EQ(s.barRow(), 8);
}

TEST(HomeInventoryList, DownOnTheLastFilledRowOfAShortPageComesBackToTheFirstRow) {
  Scenario s;
  addNumberedItems(s, 3);
  // The bar goes from row 6 to 7, to 8 and back to 6; with more records after a full page, Down
  // scrolls instead.
  s.type({Key::Down, Key::Down, Key::Down});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.itemsShown(), itemNames(1, 3));
  EXPECT_EQ(s.barRow(), 6);
}

// firstShown and lastShown are the numbers in the item names, both included, and barRow is a
// screen row from 6 to 20.
struct PagingCase {
  int records;
  std::vector<Key> keys;
  int firstShown, lastShown;
  int barRow;
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, ShowsThePageAndLeavesTheBar) {
  const PagingCase& c = GetParam();
  Scenario s;
  addNumberedItems(s, c.records);
  for (Key k : c.keys) s.type({k});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.itemsShown(), itemNames(c.firstShown, c.lastShown));
  EXPECT_EQ(s.barRow(), c.barRow);
}

using K = Key;
// With forty records the first PgDn shows 16 to 30; only ten follow, so the second shows the last
// fifteen, 26 to 40, and a third changes nothing. PgUp counts back from the page shown, so after
// Ctrl-PgDn it gives 11 to 25. PgDn and PgUp keep the bar's row; Ctrl-PgDn puts it on the last
// row, Ctrl-PgUp on the first.
INSTANTIATE_TEST_SUITE_P(
    HomeInventoryList, Paging,
    ::testing::Values(
        // A full page and no more: nothing further either way.
        PagingCase{15, {K::PgDn}, 1, 15, 6}, PagingCase{15, {K::CtrlPgDn}, 1, 15, 20},
        PagingCase{15, {K::Down, K::Down, K::PgUp}, 1, 15, 8},
        // One record more than a page: PgDn shows the last fifteen.
        PagingCase{16, {K::PgDn}, 2, 16, 6}, PagingCase{16, {K::CtrlPgDn}, 2, 16, 20},
        PagingCase{16, {K::CtrlPgDn, K::PgUp}, 1, 15, 20}, PagingCase{16, {K::CtrlPgDn, K::CtrlPgUp}, 1, 15, 6},
        // Forty records.
        PagingCase{40, {K::PgDn}, 16, 30, 6}, PagingCase{40, {K::Down, K::Down, K::PgDn}, 16, 30, 8},
        PagingCase{40, {K::PgDn, K::PgDn}, 26, 40, 6}, PagingCase{40, {K::PgDn, K::PgDn, K::PgDn}, 26, 40, 6},
        PagingCase{40, {K::CtrlPgDn}, 26, 40, 20}, PagingCase{40, {K::CtrlPgDn, K::PgUp}, 11, 25, 20},
        PagingCase{40, {K::PgDn, K::PgUp}, 1, 15, 6}, PagingCase{40, {K::PgDn, K::Down, K::PgUp, K::PgUp}, 1, 15, 7},
        PagingCase{40, {K::CtrlPgDn, K::CtrlPgUp}, 1, 15, 6},
        // Up and Down at the page's edges scroll by one row.
        PagingCase{40, {K::End, K::Down}, 2, 16, 20}, PagingCase{40, {K::End, K::Down, K::Down}, 3, 17, 20},
        PagingCase{40, {K::PgDn, K::Up}, 15, 29, 6}, PagingCase{40, {K::Up}, 1, 15, 6},
        PagingCase{40, {K::CtrlPgDn, K::Down}, 26, 40, 20}),
    // "Of16_CtrlPgDn_PgUp": the same name in every build, so ctest's list stays stable.
    [](const ::testing::TestParamInfo<PagingCase>& info) {
      // GoogleTest takes only letters, digits and underscores here and needs unique names, so two
      // cases with the same count and keys would clash.
      std::string name = "Of" + std::to_string(info.param.records);
      for (Key k : info.param.keys) {
        name += '_';
        for (char ch : keyName(k))
          if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;  // "Ctrl-PgDn": "CtrlPgDn"
      }
      return name;
    });

TEST(HomeInventoryList, ScrollingByOneRowMovesTheRowsAndDrawsOnlyTheNewOne) {
  Scenario s;
  addNumberedItems(s, 40);
  s.type({Key::End, Key::Down});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  // Wait 1 comes after End and before Down, so this is the page before the scroll, and s.seen is
  // the one after it. Row 20 stays out of the comparison because it holds the new record.
  const CellScreen before = s.waits.at(1);
  for (int row = 6; row < 20; ++row)
    EXPECT_EQ(s.seen.rowBytes(row).substr(4, 74), before.rowBytes(row + 1).substr(4, 74)) << "row " << row;
  EXPECT_EQ(s.trimmedCells(20, 5, 35), "ITEM 16");
}

TEST(HomeInventoryList, BlankDescriptionsSortFirstAndCaseIsFoldedWithTiesByRecordNumber) {
  Scenario s;
  s.addItem("lamp", "DEN");
  s.addItem("Chair", "DEN");
  s.addItem("", "ATTIC");
  s.addItem("LAMP", "DEN");
  s.addItem("chair", "BEDROOM");
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  // "chair" was added last, but its room, BEDROOM, sorts before DEN, so it precedes "Chair".
  // "lamp" and "LAMP" agree in folded description and room, and so stay in the order they were
  // added, records 1 and 4.
  EXPECT_EQ(s.itemsShown(), (std::vector<std::string>{"", "chair", "Chair", "lamp", "LAMP"}));
  EXPECT_EQ(s.trimmedCells(6, 43, 15), "ATTIC");
  // Equal descriptions go by room, then by record number.
  EXPECT_EQ(s.trimmedCells(7, 43, 15), "BEDROOM");
}

TEST(HomeInventoryList, ATotalTooWideForItsPictureShowsAsterisks) {
  Scenario s;
  // 11 times 9,999,999 is 109,999,989, eleven characters with its commas in a field of ten. Ten
  // such items, 99,999,990, would still fit.
  for (int n = 1; n <= 11; ++n) s.addItem(itemName(n), "DEN", 9'999'999);
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.totalShown(), "**********");
}

TEST(HomeInventoryList, EscAndCtrlEscLeaveTheList) {
  for (Key leave : {Key::Esc, Key::CtrlEsc}) {
    Scenario s;
    addNumberedItems(s, 3);
    s.type({Key::Down, leave});
    // run gives true when the procedure returned by itself; the tests that stop with the list
    // still open expect false.
    EXPECT_TRUE(s.run(SHOW_ITEMS)) << keyName(leave);
  }
}

TEST(HomeInventoryList, F1ShowsTheHelpPageAndTheListComesBackWithTheBarWhereItWas) {
  Scenario s;
  addNumberedItems(s, 20);
  s.type({Key::Down, Key::Down, Key::F1, Key::Enter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  // Waits count from 0, one before each key and one after the last: wait 3 is the help page before
  // Enter closes it, wait 4 the list drawn again.
  s.lookAtWait(3);
  EXPECT_NE(s.find("HOME INVENTORY INFO").first, 0);
  s.lookAtWait(4);
  EXPECT_EQ(s.itemsShown(), itemNames(1, 15));
  EXPECT_EQ(s.barRow(), 8);
}

// --- Through the item form ---------------------------------------------------------

// A row whose record is gone by the time a key reaches it: the form is not opened.
TEST(HomeInventoryList, ARowWhoseRecordIsGoneOpensNoForm) {
  for (Key k : {Key::Enter, Key::Del}) {
    Scenario s;
    s.addItem("ARMCHAIR", "DEN", 10);
    const uint32_t gone = s.addItem("BOOKCASE", "DEN", 20);
    s.addItem("CLOCK", "DEN", 30);
    s.type({Key::Down, k});
    // This holds the hook the Scenario set to record the screens. The new hook must call it too,
    // or seen and waits would no longer be filled for the checks below.
    const auto removeBehindTheList = s.t.console.beforeKey;
    size_t waits = 0;
    s.t.console.beforeKey = [&] {
      if (++waits == 2) {  // the bar is on BOOKCASE
        RecordFile& f = s.t.ctx.file(FileId::Items);
        f.getByNumber(gone);
        f.remove();
      }
      removeBehindTheList();
    };
    EXPECT_FALSE(s.run(SHOW_ITEMS));
    EXPECT_EQ(s.find("Update Household Inventory").first, 0) << keyName(k);
    // Enter builds the page anew from what follows the vanished record, so ARMCHAIR, which sorts
    // before it, is not shown either. Del leaves the rows as drawn, BOOKCASE included.
    if (k == Key::Enter) {
      EXPECT_EQ(s.itemsShown(), (std::vector<std::string>{"CLOCK"}));  // rebuilt from the next record
    } else {
      EXPECT_EQ(s.itemsShown(), (std::vector<std::string>{"ARMCHAIR", "BOOKCASE", "CLOCK"}));
    }
  }
}

// A form left without writing leaves no value waiting for the total: the page rebuilt
// after Enter on a vanished row adds nothing to it.
TEST(HomeInventoryList, AFormLeftEarlierAddsNothingWhenAVanishedRowIsEntered) {
  for (Key k : {Key::Ins, Key::Enter, Key::Del}) {
    Scenario s;
    s.addItem("ARMCHAIR", "DEN", 10);
    const uint32_t gone = s.addItem("BOOKCASE", "DEN", 20);
    s.addItem("CLOCK", "DEN", 30);
    s.type({k, Key::CtrlEsc, Key::Down, Key::Enter});
    const auto removeBehindTheList = s.t.console.beforeKey;
    size_t waits = 0;
    s.t.console.beforeKey = [&] {
      // Waits 1 to 4 come before k, Ctrl-Esc, Down and Enter, so the form has been opened and left
      // by now.
      if (++waits == 4) {  // the bar is on BOOKCASE
        RecordFile& f = s.t.ctx.file(FileId::Items);
        f.getByNumber(gone);
        f.remove();
      }
      removeBehindTheList();
    };
    EXPECT_FALSE(s.run(SHOW_ITEMS));
    EXPECT_EQ(s.itemsShown(), (std::vector<std::string>{"CLOCK"})) << keyName(k);
    // The total is 10 + 20 + 30, with the removed record's 20 still in it: rebuilding the page
    // does not sum the file again.
    EXPECT_EQ(s.totalShown(), "        60") << keyName(k);
  }
}

TEST(HomeInventoryList, AnInsertThatSortsLastShowsAloneOnTheFirstRowAndJoinsTheTotal) {
  Scenario s;
  addNumberedItems(s, 40, 10);
  s.type({Key::Ins});
  s.type("DEN");
  s.type({Key::Enter});
  s.type("ZEBRA RUG");
  s.type({Key::Enter});
  s.type("500");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  // The page is built from the new record on and nothing sorts after it, so the forty others are
  // off the screen. The total is 40 times 10 plus 500.
  EXPECT_EQ(s.itemsShown(), (std::vector<std::string>{"ZEBRA RUG"}));
  EXPECT_EQ(s.barRow(), 6);
  EXPECT_EQ(s.totalShown(), "       900");
  EXPECT_EQ(s.itemsOnFile().back(), "ZEBRA RUG");
}

TEST(HomeInventoryList, ChangingAValueMovesTheTotalByTheDifference) {
  Scenario s;
  s.addItem("CLOCK", "DEN", 100);
  s.addItem("VASE", "DEN", 40);
  // The form opens on the room, so two Downs reach the value. The total goes from 140 to 290, up
  // by 250 - 100.
  s.type({Key::Enter, Key::Down, Key::Down, Key::CtrlHome});
  s.type("250");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.totalShown(), "       290");
  EXPECT_EQ(s.cells(6, 70, 7), "    250");
  EXPECT_EQ(s.barRow(), 6);
}

TEST(HomeInventoryList, ChangingOnlyTheDescriptionKeepsTheTotalAndPutsTheRecordFirst) {
  Scenario s;
  s.addItem("CLOCK", "DEN", 100);
  s.addItem("VASE", "DEN", 40);
  // One Down in the form stops at the description; the value is untouched, so the total stays 100
  // + 40.
  s.type({Key::Enter, Key::Down, Key::CtrlHome});
  s.type("ARMCHAIR");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.totalShown(), "       140");
  EXPECT_EQ(s.itemsShown(), (std::vector<std::string>{"ARMCHAIR", "VASE"}));
}

TEST(HomeInventoryList, LeavingTheFormKeepsPageAndTotal) {
  Scenario s;
  addNumberedItems(s, 20, 10);
  // The first Down moves the bar to row 7, the second moves within the form, and Ctrl-Esc drops
  // the 999 typed there.
  s.type({Key::Down, Key::Enter, Key::Down, Key::CtrlHome});
  s.type("999");
  s.type({Key::CtrlEsc});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.itemsShown(), itemNames(1, 15));
  EXPECT_EQ(s.barRow(), 7);
  EXPECT_EQ(s.totalShown(), "       200");
}

TEST(HomeInventoryList, DeleteKeepsTheBarRowAndTakesTheValueOffTheTotal) {
  Scenario s;
  addNumberedItems(s, 20, 10);
  s.type({Key::Down, Key::Down, Key::Del, Key::Enter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  // Two Downs put the bar on ITEM 03, index 2 here. With it gone ITEM 16 moves up into the last
  // row, so sixteen names less one fill the page.
  std::vector<std::string> expected = itemNames(1, 16);
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(s.itemsShown(), expected);
  EXPECT_EQ(s.barRow(), 8);
  EXPECT_EQ(s.totalShown(), "       190");
  EXPECT_EQ(s.t.ctx.file(FileId::Items).records(), 19u);
}

TEST(HomeInventoryList, DeletingTheLastRecordOffersAnAddAndLeavingItReturnsToTheMainMenu) {
  Scenario s;
  s.addItem("CLOCK", "DEN", 100);
  s.type({Key::Enter});  // " HOME INVENTORY " on the main menu
  s.type({Key::Del, Key::Enter});
  const size_t offered = s.nextWait();
  s.type({Key::Esc});
  EXPECT_FALSE(s.run(MAIN));
  // find compares case, so the capitals match the menu entry and the mixed case the list's title.
  // Both checks need the last screen, before lookAtWait switches to an earlier one.
  EXPECT_NE(s.find(" HOME INVENTORY ").first, 0);
  EXPECT_EQ(s.find("Home Inventory").first, 0);
  EXPECT_EQ(s.t.ctx.file(FileId::Items).records(), 0u);

  s.lookAtWait(offered);
  EXPECT_NE(s.find("Update Household Inventory").first, 0);
  EXPECT_EQ(s.trimmedCells(6, 5, 35), "");
}

TEST(HomeInventoryList, AnEmptyFileOpensTheAddFormAndShowsWhatWasAdded) {
  Scenario s;
  // No Ins is needed: the form opens by itself, and the first text goes into its room field.
  s.type("DEN");
  s.type({Key::Enter});
  s.type("CLOCK");
  s.type({Key::Enter});
  s.type("75");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.itemsShown(), (std::vector<std::string>{"CLOCK"}));
  EXPECT_EQ(s.totalShown(), "        75");
  EXPECT_EQ(s.barRow(), 6);
}

}  // namespace
}  // namespace domira
