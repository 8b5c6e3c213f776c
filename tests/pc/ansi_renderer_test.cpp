/*
 * Checks the bytes that turn one CellScreen into another on a terminal, in two ways: against exact
 * expected strings, and by writing them to a virtual terminal whose cells, colours and cursor must
 * then match the wanted screen. renderDifference is handed the screen before and the screen after,
 * and a null screen before means that nothing is known of the terminal. AnsiRenderer also carries
 * the colours and the cursor from one frame to the next, so its frames must reach the terminal in
 * order, each with the screen last shown as the one before. Scroll hints may save bytes, but a
 * wrong one must not spoil the screen.
 */
#include "pc/ansi_renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pc/terminal_modes.h"
#include "pty/pty_harness.h"

namespace domira {
namespace {

// A screen with every character and every attribute on it.
CellScreen busyScreen() {
  CellScreen s;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      // n numbers the cells from 0, row by row. The character changes with each cell and the
      // attribute with every seventh: cell 20 gets character 20 and attribute 2. The 2000 cells of
      // 25 rows by 80 columns take n / 7 up to 285, past the 256 attributes there are.
      const int n = (r - 1) * kScreenCols + (c - 1);
      s.at(r, c) = Cell{static_cast<uint8_t>(n % 256), static_cast<uint8_t>((n / 7) % 256)};
    }
  return s;
}

// A failed ASSERT leaves this helper only, not the test that called it. It stops at the first
// wrong cell instead of reporting up to 2000 of them, and `when` tells which step of the test drew
// the screen.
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

  // Column 11 between the two changes is a blank already white on red. Writing it again costs one
  // byte, while the cursor move ESC [ C costs three.
  after.at(5, 12) = Cell{0xC9, attr(colour::White, colour::Red)};  // ╔, two cells on
  const std::string twoCells = renderDifference(&before, after);
  EXPECT_EQ(twoCells, "\x1b[5;10H\x1b[0;97;41mX ╔") << "a short gap in the same colour is written over";
  // The gap gets its new colour in both screens, so it still counts as unchanged. Writing it over
  // would now need a colour change before it and another after it, so the move is shorter.
  before.at(5, 11).attr = after.at(5, 11).attr = attr(colour::Black, colour::Red);
  EXPECT_EQ(renderDifference(&before, after), "\x1b[5;10H\x1b[0;97;41mX\x1b[C╔") << "another colour is moved over";
}

TEST(AnsiRenderer, SetsTheSixteenColoursAndBlink) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
    const char* sgrByBold;
  };
  // Each sequence starts with 0, which clears bold and blink left from earlier cells. A bright
  // foreground is 90 to 97, or, by bold, 1 and the plain colour: yellow is 93 or 1;33.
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
    // With automatic wrapping off, a character in the last column cannot send the one after it to
    // a new row, which on row 25 would scroll the screen.
    terminal.write("\x1b[?7l");  // as the console sets it
    CellScreen screen = busyScreen();
    terminal.write(renderDifference(nullptr, screen, style));
    expectTerminalShows(terminal, screen, "drawn whole");

    CellScreen changed = screen;
    // The changes reach the edges, where cursor moves go wrong most easily: the block covers
    // columns 70 to 80 of rows 4 to 6, the text stands on the last row, and one cell is the very
    // first.
    changed.fill({4, 70, 3, 11}, Cell{0xDB, attr(colour::Yellow, colour::Magenta, true)});
    changed.put(25, 75, "END!!", attr(colour::Black, colour::Cyan));
    changed.at(1, 1) = Cell{'a', attr(colour::White, colour::Black)};
    terminal.write(renderDifference(&screen, changed, style));
    expectTerminalShows(terminal, changed, "after changes");
  }
}

// A list framed in double lines: rows 6 to 20 show records `first` onwards in black on
// grey, and the bar in grey on black stands on `barRow`.
CellScreen listScreen(int first, int barRow) {
  CellScreen s;
  s.fill({1, 1, kScreenRows, kScreenCols}, Cell{' ', attr(colour::Yellow, colour::Cyan)});
  for (int row = 1; row <= kScreenRows; ++row) {
    s.at(row, 1).ch = 0xBA;
    s.at(row, kScreenCols).ch = 0xBA;
  }
  static const char* const kItems[] = {"TOASTER", "UPRIGHT PIANO", "BICYCLE", "SOFA", "READING LAMP", "DESK", "RADIO"};
  static const char* const kRooms[] = {"KITCHEN", "LIVING ROOM", "DEN"};
  for (int row = 6; row <= 20; ++row) {
    // The text depends on the record number alone, so a record looks the same on whichever row it
    // stands and a scrolled list really is the old rows moved. With first = 2, row 6 shows record
    // 2 and row 20 record 16. A negative `first` would index the tables below zero.
    const int n = first + row - 6;
    char text[80];
    std::snprintf(text, sizeof text, "  %-20s %03d     %-12s  %6d  ", kItems[n % 7], n, kRooms[n % 3], n * 37);
    std::string line(text);
    // The format gives 53 characters; filling up to 76 lets the bar's colours run over columns 3
    // to 78, the full width of the list.
    line.resize(76, ' ');
    s.put(row, 3, line, row == barRow ? attr(colour::LightGrey, colour::Black) : attr(colour::Black, colour::LightGrey));
  }
  return s;
}

TEST(AnsiRenderer, MovesScrolledRowsWithTheTerminalsScrollRegionAndDrawsWhatStillDiffers) {
  // Rows 6 to 20, columns 3 to 78. A terminal's scroll region takes in whole rows, so the columns
  // beside the list move as well; listScreen draws those alike on every row, so the frame stays
  // whole.
  constexpr Area kListArea{6, 3, 15, 76};
  struct Case {
    const char* what;
    int fromFirst, fromBar, toFirst, toBar;
    std::vector<ScrolledArea> scrolled;
    // Chooses the bound on the byte count: true asks that the hints make the output shorter, false
    // only that they make it no longer. The move by 15 lines is false too, because no row of a
    // 15-row area is left to reuse.
    bool hintsAreTrue;
  };
  // A positive count moves the rows up, as when record 2 takes the place of record 1 on row 6. In
  // the first case the old bar moves from row 20 to 19, so row 19 must be recoloured and row 20
  // drawn anew. The area from row 20 with 10 rows would end on row 29 of 25.
  const Case cases[] = {
      {"Down at the last row", 1, 20, 2, 20, {{kListArea, 1}}, true},
      {"Up at the first row", 2, 6, 1, 6, {{kListArea, -1}}, true},
      {"three rows at once", 1, 20, 4, 20, {{kListArea, 3}}, true},
      {"two scrolls in one frame", 1, 20, 3, 20, {{kListArea, 1}, {kListArea, 1}}, true},
      {"an area that did not move", 1, 20, 1, 19, {{kListArea, 1}}, false},
      {"an area reaching past the screen", 1, 20, 2, 20, {{{20, 1, 10, 80}, 1}}, false},
      {"a move as long as the area", 1, 20, 16, 20, {{kListArea, 15}}, false},
  };
  for (const RenderStyle style : {RenderStyle{}, RenderStyle{.brightByBold = true, .cursorShapes = false}}) {
    for (const Case& c : cases) {
      pty::VirtualTerminal terminal(kScreenRows, kScreenCols);
      terminal.write("\x1b[?7l");
      const CellScreen before = listScreen(c.fromFirst, c.fromBar), after = listScreen(c.toFirst, c.toBar);
      terminal.write(renderDifference(nullptr, before, style));
      const std::string bytes = renderDifference(&before, after, style, c.scrolled);
      terminal.write(bytes);
      expectTerminalShows(terminal, after, c.what);
      // The whole screen is the scroll region again: a line feed on the last row moves
      // every row up (inside a region left set it would move nothing).
      terminal.write("\x1b[2;1HSECOND\x1b[25;1H\n");
      EXPECT_EQ(terminal.row(1).substr(0, 6), "SECOND") << c.what << ": the scroll region is left set";
      // The same change drawn without hints is the measure for what the hints save.
      const size_t cellsOnly = renderDifference(&before, after, style).size();
      if (c.hintsAreTrue)
        EXPECT_LT(bytes.size(), cellsOnly) << c.what;
      else
        EXPECT_LE(bytes.size(), cellsOnly) << c.what;
    }
  }
}

// Whatever a frame left, the terminal given back scrolls its whole screen, so that the
// shell's rows never scroll inside a region of the program's.
TEST(AnsiRenderer, TheTerminalGivenBackScrollsItsWholeScreen) {
  for (const char* term : {"xterm", "linux"}) {
    pty::VirtualTerminal terminal(kScreenRows, kScreenCols);
    const TerminalModes modes = terminalModesFor(term);
    // The region of rows 6 to 19 is set after `enter`, so only `leave` can lift it. SECOND,
    // written on row 2, reaches row 1 only if the line feed on row 25 scrolls the whole screen.
    terminal.write(modes.enter + "\x1b[6;19r" + modes.leave + "\x1b[2;1HSECOND\x1b[25;1H\n");
    EXPECT_EQ(terminal.row(1).substr(0, 6), "SECOND") << term;
  }
}

TEST(AnsiRenderer, ScrollsNothingOnATerminalItKnowsNothingOf) {
  const CellScreen after = listScreen(2, 20);
  const ScrolledArea down{{6, 3, 15, 76}, 1};
  // With no screen before, there are no known rows to move, so the hint must change nothing in the
  // bytes.
  EXPECT_EQ(renderDifference(nullptr, after, {}, std::span(&down, 1)), renderDifference(nullptr, after));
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
  // Drawing on row 2 takes the terminal's cursor away from row 12. The cursor's wanted place is
  // the same in both screens, so comparing the two is not enough: it must be sent back after the
  // cells are written.
  overwriting.put(2, 2, "typed", 0x07);
  terminal.write(renderDifference(&inserting, overwriting));
  EXPECT_EQ(terminal.cursorRow(), 12) << "back at its place after drawing";
  EXPECT_EQ(terminal.cursorCol(), 34);
  EXPECT_EQ(terminal.cursorShape(), 1) << "a block while overwriting";
  EXPECT_TRUE(terminal.cursorVisible());

  terminal.write(renderDifference(&overwriting, hidden));
  EXPECT_FALSE(terminal.cursorVisible());
}

// Frames drawn one after the other on one renderer start from the colours and the cursor
// the frame before left: the screen shown is the same as when each frame starts afresh.
TEST(AnsiRenderer, CarriesWhatAFrameLeftIntoTheNextAndDrawsTheSameScreens) {
  constexpr Area kListArea{6, 3, 15, 76};
  // A fixed seed gives the same frames on every run, so a failing step can be repeated.
  std::mt19937 random(17);
  for (const RenderStyle style : {RenderStyle{}, RenderStyle{.brightByBold = true, .scrollSequences = false}}) {
    pty::VirtualTerminal terminal(kScreenRows, kScreenCols);
    terminal.write("\x1b[?7l");
    AnsiRenderer renderer(style);
    CellScreen shown = listScreen(1, 20);
    terminal.write(renderer.frame(nullptr, shown));
    int first = 1;
    for (int step = 0; step < 60; ++step) {
      CellScreen wanted;
      std::vector<ScrolledArea> scrolled;
      const int lines = static_cast<int>(random() % 3) - 1;
      // Moves the list by -1, 0 or 1 lines and adds a hint only when it did move. At first = 1 a
      // step of -1 would show record 0, so the list stays and no hint is given.
      if (lines != 0 && first + lines >= 1) {
        first += lines;
        scrolled.push_back({kListArea, lines});
      }
      wanted = listScreen(first, 6 + static_cast<int>(random() % 15));
      // Up to five stray cells may land inside the list. The next scroll carries them along to
      // rows where they are not wanted, so a frame must still repair cells after a true hint.
      for (int n = static_cast<int>(random() % 6); n > 0; --n)
        wanted.at(1 + static_cast<int>(random() % kScreenRows), 1 + static_cast<int>(random() % kScreenCols)) =
            Cell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
      if (random() % 2) wanted.cursor = Cursor{.visible = true, .row = 1 + int(random() % 25), .col = 1 + int(random() % 80)};
      const std::string bytes = renderer.frame(&shown, wanted, scrolled);
      // What is carried over may only save bytes: a frame is never longer than the same change
      // drawn with nothing known of colours and cursor.
      EXPECT_LE(bytes.size(), renderDifference(&shown, wanted, style, scrolled).size()) << "step " << step;
      terminal.write(bytes);
      expectTerminalShows(terminal, wanted, ("step " + std::to_string(step)).c_str());
      if (wanted.cursor.visible) {
        ASSERT_EQ(terminal.cursorRow(), wanted.cursor.row) << "step " << step;
        ASSERT_EQ(terminal.cursorCol(), wanted.cursor.col) << "step " << step;
      }
      shown = wanted;
    }
  }
}

TEST(AnsiRenderer, SetsNoColourTheFrameBeforeLeftSet) {
  const uint8_t menuColours = attr(colour::Black, colour::LightGrey);
  CellScreen drawn;
  drawn.put(3, 10, "MENU", menuColours);
  AnsiRenderer renderer;
  // The bytes of this frame and the next are dropped; the calls are made to bring the renderer's
  // colours and cursor to a known state.
  renderer.frame(nullptr, drawn);
  CellScreen before = drawn;
  before.put(3, 13, "X", menuColours);
  renderer.frame(&drawn, before);
  CellScreen after = before;
  after.put(3, 10, "ITEM", menuColours);
  // All four letters differ from MENX, so they are written in one run from column 10. This leaves
  // the cursor in column 14, which is why the S below needs no move.
  EXPECT_EQ(renderer.frame(&before, after), "\x1b[3;10HITEM") << "the colours as they were left";
  EXPECT_EQ(renderDifference(&before, after), "\x1b[3;10H\x1b[0;30;47mITEM");
  CellScreen further = after;
  further.put(3, 14, "S", menuColours);
  EXPECT_EQ(renderer.frame(&after, further), "S") << "the cursor where it was left";

  // Someone else wrote to the terminal: the colours and the cursor are set whole again.
  renderer.forgetTerminalState();
  // Forgetting covers colours and cursor, not cells: the screen before is still passed and still
  // limits what is drawn.
  EXPECT_EQ(renderer.frame(&further, after), renderDifference(&further, after));
  // A terminal that was cleared knows nothing either.
  renderer.frame(&after, further);
  EXPECT_EQ(renderer.frame(nullptr, after), renderDifference(nullptr, after));
}

// Other programs' colours left on the terminal are drawn over once the renderer forgets.
TEST(AnsiRenderer, ForgettingTheTerminalStateDrawsRightOverColoursSetByOthers) {
  pty::VirtualTerminal terminal(kScreenRows, kScreenCols);
  terminal.write("\x1b[?7l");
  AnsiRenderer renderer;
  const CellScreen before = listScreen(1, 20);
  terminal.write(renderer.frame(nullptr, before));
  // These bytes change the colours, turn on blink and reverse, and move the cursor, but write no
  // cell. `before` therefore remains a true picture of the screen and may be used for the next
  // frame.
  terminal.write("\x1b[0;5;7;31;42m\x1b[12;40H");  // a picture's bytes, say
  renderer.forgetTerminalState();
  const CellScreen after = listScreen(1, 19);
  terminal.write(renderer.frame(&before, after));
  expectTerminalShows(terminal, after, "after others' colours");
}

}  // namespace
}  // namespace domira
