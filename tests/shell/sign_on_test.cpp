// The sign-on window over the opened files: its rows and colours, and the ways out.
#include "shell/sign_on.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "pc/cell_screen.h"
#include "screens/golden_screen.h"
#include "screens/screen_def.h"
#include "shell/startup.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using testing::allIn;
using testing::cells;
using testing::TestProgram;

constexpr uint8_t kWhiteOnBlue = attr(colour::White, colour::Blue);

struct SignOn : ::testing::Test {
  TestProgram p;
  CellScreen firstWait;  // the screen when the window first waits for a key
  int keysRead = 0;
  void SetUp() override {
    p.openFiles();
    p.console.beforeKey = [this] {
      if (keysRead++ == 0) firstWait = p.ctx.screen;
    };
  }
};

TEST_F(SignOn, WindowRowsAndColoursAtRows2To21Columns14To66) {
  EXPECT_FALSE(p.run(SIGN_ON));
  const CellScreen& s = firstWait;
  // Window row r, column k is screen row r + 1, column k + 13.
  EXPECT_EQ(cells(s, 2, 14, 53), times("█", 53));
  EXPECT_EQ(cells(s, 21, 14, 53), times("█", 53));
  EXPECT_EQ(cells(s, 3, 14, 53), "█" + std::string(51, ' ') + "█");
  EXPECT_TRUE(allIn(s, 2, 14, 53, kWhiteOnBlue));
  EXPECT_TRUE(allIn(s, 3, 14, 53, kWhiteOnBlue));
  EXPECT_EQ(s.at(3, 13).attr, attr(colour::LightGrey, colour::Black));  // outside the window
  // The logo panel, its box and its shadow.
  for (int row = 5; row <= 12; ++row) EXPECT_TRUE(allIn(s, row, 18, 45, attr(colour::White, colour::Cyan))) << row;
  EXPECT_EQ(cells(s, 5, 19, 43), "┌" + times("─", 41) + "┐");
  EXPECT_EQ(cells(s, 12, 19, 43), "└" + times("─", 41) + "┘");
  for (int row = 6; row <= 11; ++row) {
    EXPECT_EQ(cells(s, row, 19, 1), "│");
    EXPECT_EQ(cells(s, row, 61, 1), "│");
  }
  for (int row = 6; row <= 13; ++row) EXPECT_EQ(s.at(row, 63).attr, attr(colour::Black, colour::Black)) << row;
  EXPECT_TRUE(allIn(s, 13, 19, 45, attr(colour::Black, colour::Black)));
  // The maker's lines, the menu item and the exit hint.
  EXPECT_EQ(cells(s, 15, 27, 28), "(C) VOR SOFTWARE DEVELOPMENT");
  EXPECT_TRUE(allIn(s, 15, 27, 28, kWhiteOnBlue));
  EXPECT_EQ(cells(s, 17, 18, 45).size(), 45u);
  EXPECT_TRUE(allIn(s, 17, 18, 45, kWhiteOnBlue));
  EXPECT_EQ(cells(s, 19, 29, 23), "PRESS ENTER TO CONTINUE");
  EXPECT_TRUE(allIn(s, 19, 29, 23, attr(colour::Yellow, colour::Blue, true)));  // highlighted, looks the same
  EXPECT_EQ(cells(s, 20, 32, 17), "PRESS ESC TO EXIT");
  EXPECT_TRUE(allIn(s, 20, 32, 17, attr(colour::LightCyan, colour::Blue)));
  EXPECT_FALSE(s.cursor.visible);
  EXPECT_TRUE(testing::matchesGolden(s, "sign_on"));
}

TEST_F(SignOn, EscAndCtrlEscEndItAndGiveBackTheScreen) {
  const CellScreen before = p.ctx.screen;
  for (Key k : {Key::Esc, Key::CtrlEsc}) {
    p.console.type(k);
    EXPECT_TRUE(p.run(SIGN_ON)) << keyName(k);
    EXPECT_EQ(p.console.keysLeft(), 0u);
    EXPECT_EQ(p.ctx.screen, before);
  }
}

TEST_F(SignOn, EnterOrCtrlEnterOpensTheMainMenuAndEscOrCtrlEscThereComesBack) {
  const std::pair<Key, Key> ways[] = {{Key::Enter, Key::Esc}, {Key::CtrlEnter, Key::Esc}, {Key::Enter, Key::CtrlEsc}};
  for (const auto& [open, leave] : ways) {
    CellScreen inMenu, back;
    int n = 0;
    p.console.beforeKey = [&] {
      if (n == 0) firstWait = p.ctx.screen;
      if (n == 1) inMenu = p.ctx.screen;
      if (n == 2) back = p.ctx.screen;
      ++n;
    };
    p.console.type({open, leave, Key::Esc});
    EXPECT_TRUE(p.run(SIGN_ON)) << keyName(open) << " " << keyName(leave);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(cells(inMenu, 8, 15, 20), "DOMIRA RECORD SYSTEM");
    EXPECT_EQ(back, firstWait);  // the main menu gave back the sign-on window
  }
}

// The start-up draws its rebuild line in a colour of its own; the sign-on window that
// follows shows in its own colours over a screen blanked in light grey on black.
TEST(SignOnProgram, AfterAStartThatRebuiltAKeyFileTheWindowHasItsOwnColours) {
  TestProgram p;
  p.openFiles();
  for (const FileDef& def : kFiles) p.ctx.file(def.id).close();
  std::filesystem::remove(p.dir.path() / "ITEMS.K01");
  CellScreen firstWait;
  p.console.beforeKey = [&] { firstWait = p.ctx.screen; };
  EXPECT_FALSE(p.run(DOMIRA));
  EXPECT_TRUE(testing::matchesGolden(firstWait, "sign_on"));
}

TEST(SignOnProgram, EscOnTheSignOnWindowEndsTheProgram) {
  TestProgram p;
  p.console.type(Key::Esc);
  EXPECT_TRUE(p.run(DOMIRA));
  EXPECT_EQ(p.console.keysLeft(), 0u);
}

}  // namespace
}  // namespace domira
