#include "pc/ansi_renderer.h"

#include <gtest/gtest.h>

#include "pty/pty_harness.h"

namespace domira {
namespace {

// A screen with every character and every attribute on it.
CellScreen busyScreen() {
  CellScreen s;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      const int n = (r - 1) * kScreenCols + (c - 1);
      s.at(r, c) = Cell{static_cast<uint8_t>(n % 256), static_cast<uint8_t>((n / 7) % 256)};
    }
  return s;
}

void expectTerminalShows(const pty::VirtualTerminal& terminal, const CellScreen& screen, const char* when) {
  for (int r = 1; r <= kScreenRows; ++r) {
    ASSERT_EQ(terminal.row(r), screen.rowText(r)) << when << ", row " << r;
    for (int c = 1; c <= kScreenCols; ++c)
      ASSERT_EQ(terminal.cellAttr(r, c), screen.at(r, c).attr) << when << ", row " << r << " column " << c;
  }
}

TEST(AnsiRenderer, WritesNothingWhenNothingChanged) {
  const CellScreen screen = busyScreen();
  EXPECT_EQ(renderDifference(&screen, screen), "");
  CellScreen withCursor = screen;
  withCursor.cursor = Cursor{.visible = true, .row = 3, .col = 7, .insertShape = true};
  EXPECT_EQ(renderDifference(&withCursor, withCursor), "");
}

TEST(AnsiRenderer, WritesOneChangedCellInAFewBytes) {
  CellScreen before;
  before.at(5, 11) = Cell{' ', attr(colour::White, colour::Red)};
  CellScreen after = before;
  after.at(5, 10) = Cell{'X', attr(colour::White, colour::Red)};
  EXPECT_EQ(renderDifference(&before, after), "\x1b[5;10H\x1b[0;97;41mX");

  after.at(5, 12) = Cell{0xC9, attr(colour::White, colour::Red)};  // ╔, two cells on
  const std::string twoCells = renderDifference(&before, after);
  EXPECT_EQ(twoCells, "\x1b[5;10H\x1b[0;97;41mX ╔") << "a short gap in the same colour is written over";
  before.at(5, 11).attr = after.at(5, 11).attr = attr(colour::Black, colour::Red);
  EXPECT_EQ(renderDifference(&before, after), "\x1b[5;10H\x1b[0;97;41mX\x1b[5;12H╔") << "another colour is moved over";
}

TEST(AnsiRenderer, SetsTheSixteenColoursAndBlink) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
    const char* sgrByBold;
  };
  const Case cases[] = {
      {attr(colour::LightGrey, colour::Black), "\x1b[0;37;40m", "\x1b[0;37;40m"},
      {attr(colour::Black, colour::LightGrey), "\x1b[0;30;47m", "\x1b[0;30;47m"},
      {attr(colour::Yellow, colour::Blue), "\x1b[0;93;44m", "\x1b[0;1;33;44m"},
      {attr(colour::LightCyan, colour::Brown), "\x1b[0;96;43m", "\x1b[0;1;36;43m"},
      {attr(colour::Red, colour::Cyan, true), "\x1b[0;31;46;5m", "\x1b[0;31;46;5m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sgrSequence(c.attribute), c.sgr) << int(c.attribute);
    EXPECT_EQ(sgrSequence(c.attribute, {.brightByBold = true}), c.sgrByBold) << int(c.attribute);
  }
}

TEST(AnsiRenderer, DrawsEveryCharacterAndColourOnATerminal) {
  for (const RenderStyle style : {RenderStyle{}, RenderStyle{.brightByBold = true, .cursorShapes = false}}) {
    pty::VirtualTerminal terminal(kScreenRows, kScreenCols);
    terminal.write("\x1b[?7l");  // as the console sets it
    CellScreen screen = busyScreen();
    terminal.write(renderDifference(nullptr, screen, style));
    expectTerminalShows(terminal, screen, "drawn whole");

    CellScreen changed = screen;
    changed.fill({4, 70, 3, 11}, Cell{0xDB, attr(colour::Yellow, colour::Magenta, true)});
    changed.put(25, 75, "END!!", attr(colour::Black, colour::Cyan));
    changed.at(1, 1) = Cell{'a', attr(colour::White, colour::Black)};
    terminal.write(renderDifference(&screen, changed, style));
    expectTerminalShows(terminal, changed, "after changes");
  }
}

TEST(AnsiRenderer, PlacesShowsAndShapesTheCursor) {
  pty::VirtualTerminal terminal(kScreenRows, kScreenCols);
  CellScreen hidden;
  terminal.write(renderDifference(nullptr, hidden));
  EXPECT_FALSE(terminal.cursorVisible());

  CellScreen inserting = hidden;
  inserting.cursor = Cursor{.visible = true, .row = 12, .col = 34, .insertShape = true};
  terminal.write(renderDifference(&hidden, inserting));
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), 12);
  EXPECT_EQ(terminal.cursorCol(), 34);
  EXPECT_EQ(terminal.cursorShape(), 3) << "a bar while inserting";

  CellScreen overwriting = inserting;
  overwriting.cursor.insertShape = false;
  overwriting.put(2, 2, "typed", 0x07);
  terminal.write(renderDifference(&inserting, overwriting));
  EXPECT_EQ(terminal.cursorRow(), 12) << "back at its place after drawing";
  EXPECT_EQ(terminal.cursorCol(), 34);
  EXPECT_EQ(terminal.cursorShape(), 1) << "a block while overwriting";
  EXPECT_TRUE(terminal.cursorVisible());

  terminal.write(renderDifference(&overwriting, hidden));
  EXPECT_FALSE(terminal.cursorVisible());
}

}  // namespace
}  // namespace domira
