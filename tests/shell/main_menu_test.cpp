// The main menu: its rows and colours, the display slots, and how the menu moves,
// chooses and leads back out.
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/cell_screen.h"
#include "screens/golden_screen.h"
#include "screens/screen_def.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using testing::allIn;
using testing::cells;
using testing::TestProgram;

constexpr uint8_t kItem = attr(colour::Black, colour::LightGrey);
constexpr uint8_t kLit = attr(colour::LightGrey, colour::Black);
constexpr int kItemRows[] = {3, 8, 13, 18, 23};

uint8_t attrAt(const CellScreen& s, int row, int col) { return s.at(row, col).attr; }

struct MainMenu : ::testing::Test {
  TestProgram p;
  std::vector<CellScreen> waits;
  void SetUp() override {
    p.openFiles();
    p.console.beforeKey = [this] { waits.push_back(p.ctx.screen); };
  }
  static bool isMainMenu(const CellScreen& s) { return cells(s, 13, 18, 15) == "COMPLIMENTS OF:"; }
  int menuWaits() const {
    return static_cast<int>(std::count_if(waits.begin(), waits.end(), isMainMenu));
  }
  size_t lastMenuWait() const {
    size_t last = 0;
    for (size_t n = 0; n < waits.size(); ++n)
      if (isMainMenu(waits[n])) last = n;
    return last;
  }
  // The item highlighted while MAIN waited for its n-th key (1 to 5, 0 for none).
  int highlightAt(size_t n) const {
    int lit = 0;
    for (int i = 0; i < 5; ++i)
      if (allIn(waits.at(n), kItemRows[i], 56, 16, kLit)) lit = lit ? -1 : i + 1;
    return lit;
  }
};

TEST_F(MainMenu, RowsAndColoursOfTheFirstDisplay) {
  p.ctx.slots = {"12345", "JOHN Q. PUBLIC  ", "", "(555)123-4567"};
  EXPECT_FALSE(p.run(MAIN));
  const CellScreen& s = waits.at(0);
  const uint8_t blue = attr(colour::White, colour::Blue), red = attr(colour::White, colour::Red);
  // The title block.
  EXPECT_EQ(cells(s, 5, 11, 30), "╔" + times("═", 28) + "╗");
  EXPECT_EQ(cells(s, 6, 10, 32), "╔╝" + std::string(28, ' ') + "╚╗");
  EXPECT_EQ(cells(s, 7, 10, 32), "║   VOR SOFTWARE DEVELOPMENT   ║");
  EXPECT_EQ(cells(s, 8, 10, 32), "║    DOMIRA RECORD SYSTEM      ║");
  EXPECT_EQ(cells(s, 9, 10, 32), "║         VERSION 1.31         ║");
  EXPECT_EQ(cells(s, 10, 10, 32), "╚╗" + std::string(28, ' ') + "╔╝");
  EXPECT_EQ(cells(s, 11, 11, 30), "╚" + times("═", 8) + "    12345   " + times("═", 8) + "╝");
  for (int row = 5; row <= 11; ++row) EXPECT_TRUE(allIn(s, row, 11, 29, blue)) << row;
  EXPECT_EQ(attrAt(s, 5, 10), kItem);
  // The "COMPLIMENTS OF:" block with the centred slots.
  EXPECT_EQ(cells(s, 13, 18, 15), "COMPLIMENTS OF:");
  EXPECT_TRUE(allIn(s, 13, 18, 15, red));
  EXPECT_EQ(attrAt(s, 13, 17), kItem);
  EXPECT_EQ(cells(s, 15, 10, 32), "┌" + times("─", 30) + "┐");
  EXPECT_EQ(cells(s, 16, 10, 32), "│        JOHN Q. PUBLIC        │");
  EXPECT_EQ(cells(s, 17, 10, 32), "│" + std::string(30, ' ') + "│");
  EXPECT_EQ(cells(s, 18, 10, 32), "│         (555)123-4567        │");  // 13 of 14: one blank before
  EXPECT_EQ(cells(s, 19, 10, 32), "└" + times("─", 30) + "┘");
  for (int row = 15; row <= 19; ++row) EXPECT_TRUE(allIn(s, row, 10, 32, red)) << row;
  // The key hints.
  EXPECT_EQ(cells(s, 21, 5, 42), "┌" + times("─", 40) + "┐");
  EXPECT_EQ(cells(s, 22, 5, 42), "│ Use ↑↓ Arrow Keys to Choose then Enter │");
  EXPECT_EQ(cells(s, 23, 5, 42), "│        Escape to Exit Program          │");
  EXPECT_EQ(attrAt(s, 22, 7), attr(colour::White, colour::Green));
  EXPECT_TRUE(allIn(s, 22, 11, 2, attr(colour::Yellow, colour::Green)));
  EXPECT_TRUE(allIn(s, 22, 40, 6, attr(colour::Yellow, colour::Green)));
  EXPECT_TRUE(allIn(s, 23, 14, 23, attr(colour::Red, colour::Green)));
  EXPECT_TRUE(allIn(s, 24, 5, 42, attr(colour::White, colour::Green)));
  // The buttons, their shadows and the items, " HOME INVENTORY " highlighted.
  const int backgrounds[] = {colour::Cyan, colour::Blue, colour::Green, colour::Magenta, colour::Red};
  const char* items[] = {" HOME INVENTORY ", "   VALUABLES    ", "IMPORTANT PAPERS", "   ADDRESSES    ",
                         "    REPORTS     "};
  for (int i = 0; i < 5; ++i) {
    const int top = kItemRows[i] - 1;
    const uint8_t frame = attr(colour::Yellow, backgrounds[i]);
    EXPECT_EQ(cells(s, top, 54, 20), "┌" + times("─", 18) + "┐");
    EXPECT_EQ(cells(s, top + 1, 54, 20), std::string("│ ") + items[i] + " │");
    EXPECT_EQ(cells(s, top + 2, 54, 20), "└" + times("─", 18) + "┘");
    EXPECT_TRUE(allIn(s, top, 54, 20, frame));
    EXPECT_EQ(attrAt(s, top + 1, 55), frame);
    EXPECT_EQ(attrAt(s, top + 1, 72), frame);
    EXPECT_TRUE(allIn(s, top + 1, 56, 16, i == 0 ? kLit : kItem)) << items[i];
    EXPECT_EQ(cells(s, top + 1, 74, 1) + cells(s, top + 2, 74, 1), "██");
    EXPECT_TRUE(allIn(s, top + 1, 74, 1, attr(colour::DarkGrey, colour::LightGrey)));
    EXPECT_EQ(cells(s, top + 3, 55, 20), times("▀", 20));
    EXPECT_TRUE(allIn(s, top + 3, 55, 20, attr(colour::DarkGrey, colour::LightGrey)));
  }
  EXPECT_EQ(attrAt(s, 1, 1), kItem);
  EXPECT_TRUE(testing::matchesGolden(s, "main_menu"));
}

TEST_F(MainMenu, TheSlotsAreCentredInTheirWidths) {
  // Even and odd room left over, a value that fills its slot, trailing blanks not counted.
  p.ctx.slots = {"131-1", "THE SMITH HOME", "X  ", "(503) 555-0100"};
  EXPECT_FALSE(p.run(MAIN));
  EXPECT_EQ(cells(waits.at(0), 11, 21, 10), "   131-1  ");
  EXPECT_EQ(cells(waits.at(0), 16, 11, 30), "        THE SMITH HOME        ");
  EXPECT_EQ(cells(waits.at(0), 17, 11, 30), "               X              ");
  EXPECT_EQ(cells(waits.at(0), 18, 19, 14), "(503) 555-0100");
}

TEST_F(MainMenu, LettersMoveTheHighlightWithoutOpening) {
  p.console.type({charKey('R'), charKey('v'), charKey('i'), charKey('h'), charKey('x')});
  EXPECT_FALSE(p.run(MAIN));
  ASSERT_EQ(waits.size(), 6u);
  EXPECT_EQ(highlightAt(0), 1);
  EXPECT_EQ(highlightAt(1), 5);  // R: "    REPORTS     ", not opened
  EXPECT_TRUE(isMainMenu(waits[1]));
  EXPECT_EQ(highlightAt(2), 2);  // v: "   VALUABLES    "
  EXPECT_EQ(highlightAt(3), 3);
  EXPECT_EQ(highlightAt(4), 1);
  EXPECT_EQ(highlightAt(5), 1);  // no item begins with x: the bell
  EXPECT_EQ(p.console.beeps, 1);
}

TEST_F(MainMenu, ArrowsHomeEndAndTabsWrap) {
  p.console.type({Key::Down, Key::Down, Key::End, Key::Tab, Key::ShiftTab, Key::Home, Key::Up});
  EXPECT_FALSE(p.run(MAIN));
  const int expected[] = {1, 2, 3, 5, 1, 5, 1, 1};
  ASSERT_EQ(waits.size(), std::size(expected));
  for (size_t n = 0; n < waits.size(); ++n) EXPECT_EQ(highlightAt(n), expected[n]) << "wait " << n;
  // Up on the first item went back through the stop fields and into the menu again.
  EXPECT_EQ(waits.back(), waits.front());
}

// A chosen register opens (on an empty file its add form comes at once, and Esc there
// leaves the register) and gives the main menu back; a register not built yet returns at
// once, and Esc then leaves the menu. Either way the menu waited again with the chosen
// item highlighted.
TEST_F(MainMenu, AChoiceReturnsToTheMenuWithItsItemHighlighted) {
  p.console.type({Key::Down, Key::Enter, Key::Esc});
  p.run(MAIN);
  ASSERT_GE(menuWaits(), 3);
  EXPECT_EQ(highlightAt(lastMenuWait()), 2);
}

TEST_F(MainMenu, DownOnTheLastItemOpensTheReportMenu) {
  p.console.type({Key::End, Key::Down, Key::Esc});
  p.run(MAIN);
  ASSERT_GE(waits.size(), 4u);
  EXPECT_EQ(cells(waits[2], 3, 20, 11), "Report Menu");
  EXPECT_TRUE(isMainMenu(waits[3]));
  EXPECT_EQ(highlightAt(3), 5);
}

TEST_F(MainMenu, CtrlEnterChoosesTheHighlightedItem) {
  p.console.type({charKey('a'), Key::CtrlEnter, Key::Esc});
  p.run(MAIN);
  ASSERT_GE(menuWaits(), 3);
  EXPECT_EQ(highlightAt(lastMenuWait()), 4);  // ADDRESSES was chosen: the selection holds it
}

TEST_F(MainMenu, EscAndCtrlEscReturnAndGiveBackTheScreen) {
  const CellScreen before = p.ctx.screen;
  for (Key k : {Key::Esc, Key::CtrlEsc}) {
    p.console.type(k);
    EXPECT_TRUE(p.run(MAIN)) << keyName(k);
    EXPECT_EQ(p.ctx.screen, before);
  }
}

}  // namespace
}  // namespace domira
