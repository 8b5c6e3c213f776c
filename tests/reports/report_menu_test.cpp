/*
 * Runs the report menu from scripted keys and checks what it draws, which report each item leads
 * to and how it is left. Keys pass through two loops, the menu's and that of the prompt an item
 * opens, so a script that prints needs a leaving key for both. Such scripts go through
 * typeWhenWaiting, because the report writer would take keys queued in advance; those that only
 * leave the menu queue theirs at once.
 */
#include <gtest/gtest.h>

#include <string>

#include "reports/expected_print.h"
#include "reports/report_menu.h"
#include "reports/report_program.h"

namespace domira::testing {
namespace {

bool shows(const std::string& screen, std::string_view text) { return screen.find(text) != std::string::npos; }

// The characters of n cells from (row, col), as UTF-8.
std::string cells(const CellScreen& screen, int row, int col, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += cp437ToUtf8(screen.at(row, col + k).ch);
  return out;
}

// The window opens at row 2, column 5: window row r, column k is screen row r + 1,
// column k + 4.
constexpr int kTop = 2, kLeft = 5;

TEST(ReportMenu, TheWindowWithItsItemsAndTheHighlightOnTheFirst) {
  ReportProgram p;
  CellScreen shown;
  // Copies the screen while the menu waits for its key; by the time REPORT_MENU returns the window
  // is gone.
  p.console.beforeKey = [&] { shown = p.ctx.screen; };
  p.console.type(Key::Esc);
  REPORT_MENU(p.ctx);

  std::string across;
  // Built by appending because the line character is several bytes in UTF-8. The count of 42 below
  // is in cells: 40 of these and two corners.
  for (int i = 0; i < 40; ++i) across += "═";
  EXPECT_EQ(cells(shown, kTop, kLeft, 42), "╔" + across + "╗");
  EXPECT_EQ(cells(shown, kTop + 1, kLeft + 15, 11), "Report Menu");
  EXPECT_EQ(cells(shown, kTop + 2, kLeft, 2), "╟─");
  struct Item {
    int row, col;
    std::string_view text;
  };
  const Item items[] = {{5, 11, "Print Home Inventory"}, {7, 9, "Print Valuables Inventory"},
                        {9, 6, "Print Important Papers Inventory"}, {11, 13, "Print Address List"},
                        {13, 12, "Print Mailing Labels"}, {15, 12, "Return to Main Menu"}};
  for (const Item& item : items) {
    // Turns window positions, counted from 1, into screen ones: row 5, column 11 becomes row 2 + 5
    // - 1 = 6, column 5 + 11 - 1 = 15.
    const int row = kTop + item.row - 1, col = kLeft + item.col - 1;
    EXPECT_EQ(cells(shown, row, col, static_cast<int>(item.text.size())), item.text);
    // Compares addresses, so only the first entry of the table expects the highlight colours.
    const uint8_t expected = &item == &items[0] ? attr(colour::LightGrey, colour::Black)
                                                : attr(colour::Black, colour::LightGrey);
    EXPECT_EQ(shown.at(row, col).attr, expected) << item.text;
  }
  EXPECT_EQ(shown.at(kTop, kLeft).attr, attr(colour::Yellow, colour::Red));
  EXPECT_EQ(shown.at(kTop + 3, kLeft + 4).attr, attr(colour::Black, colour::LightGrey));  // the panel
  EXPECT_EQ(p.ctx.screen.at(kTop, kLeft).ch, ' ');  // gone again
}

TEST(ReportMenu, EscAndReturnToMainMenuLeaveWithoutAPrompt) {
  for (const std::vector<Key>& keys : {std::vector<Key>{Key::Esc}, std::vector<Key>{Key::CtrlEsc},
                                       std::vector<Key>{Key::End, Key::Enter}, std::vector<Key>{charKey('r'), Key::Enter}}) {
    ReportProgram p;
    for (Key k : keys) p.console.type(k);
    REPORT_MENU(p.ctx);
    EXPECT_EQ(p.console.keysLeft(), 0u);
    EXPECT_TRUE(p.printer.bytes.empty());
  }
}

TEST(ReportMenu, EachItemOpensItsPromptAndTheMenuIsThereAgainAfter) {
  struct Case {
    int downs;
    std::string_view printed;
  };
  const Case cases[] = {{0, "HOME INVENTORY AS OF"}, {1, "VALUABLES INVENTORY AS OF"},
                        {2, "IMPORTANT PAPERS INVENTORY AS OF"}, {3, "ADDRESS LIST AS OF"},
                        {4, "\r\r\r\r\r"}};
  for (const Case& c : cases) {
    ReportProgram p;
    std::vector<Key> keys(static_cast<size_t>(c.downs), Key::Down);
    // Enter opens the prompt, F10 prints, the first Esc leaves the prompt and the second leaves
    // the menu.
    keys.insert(keys.end(), {Key::Enter, Key::F10, Key::Esc, Key::Esc});
    p.typeWhenWaiting(keys);
    REPORT_MENU(p.ctx);
    EXPECT_TRUE(shows(p.printer.bytes, c.printed)) << c.printed;
    // The last wait is the one before the second Esc, so the menu must be back and the prompt's
    // text gone.
    EXPECT_TRUE(shows(p.waitScreens.back(), "Report Menu"));
    EXPECT_FALSE(shows(p.waitScreens.back(), "Press Escape When Finished"));
  }
}

TEST(ReportMenu, CtrlEnterRunsTheHighlightedItemAndCtrlEnterAtThePromptComesBack) {
  ReportProgram p;
  // Any value but 0 would do: it shows that the reset to 0 checked below really took place.
  p.ctx.ACTION = 3;
  p.typeWhenWaiting({Key::Down, Key::Down, Key::Down, Key::CtrlEnter, Key::F10, Key::CtrlEnter, Key::Esc});
  REPORT_MENU(p.ctx);
  EXPECT_EQ(countOf(p.printer.bytes, "ADDRESS LIST AS OF"), 1);
  EXPECT_EQ(p.ctx.ACTION, 0);  // left the prompt as Enter does
  EXPECT_EQ(p.console.keysLeft(), 0u);
}

}  // namespace
}  // namespace domira::testing
