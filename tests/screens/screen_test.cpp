// Opening screens, window placement and the keyboard loop over every field kind.
#include "screens/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/screen_services.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using testing::TestProgram;

Key ch(char c) { return charKey(static_cast<uint8_t>(c)); }

TEST(WindowPlacement, BesideTheFieldLastEdited) {
  struct Case {
    FieldPlace field;
    int rows, cols;
    int top, left;
  };
  const Case cases[] = {
      // A 13 x 48 form opened from a 74-wide list bar at column 4.
      {{10, 4, 74}, 13, 48, 11, 17},
      {{13, 4, 74}, 13, 48, 7, 17},
      {{15, 4, 74}, 13, 48, 2, 17},
      // The sign-on window over the whole screen blanked from row 1.
      {{1, 1, 80}, 20, 53, 2, 14},
      // A pick list beside a 15-wide form field that has room on its right.
      {{6, 20, 15}, 21, 31, 3, 35},
      // No room on the right, the field far right: the window ends at the field's column.
      {{3, 70, 10}, 8, 36, 4, 35},
      // Exactly room enough below the field (rows 13 to 25) and right of it (columns 35 to 80).
      {{12, 20, 15}, 13, 46, 13, 35},
      // Exactly room enough above the field (rows 1 to 13) and left of it (columns 1 to 48).
      {{14, 48, 30}, 13, 48, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeWindow(c.field, c.rows, c.cols), std::make_pair(c.top, c.left))
        << "field at " << c.field.row << "," << c.field.col << " width " << c.field.width;
  }
}

TEST(OpeningAScreen, PaintsDrawsAndGivesBackWhatItCovered) {
  TestProgram p;
  blankArea(p.ctx, {1, 1, 25, 80});
  showText(p.ctx, 5, 1, std::string(80, 'x'));
  const CellScreen before = p.ctx.screen;
  const uint8_t whiteOnBlue = attr(colour::White, colour::Blue);
  const ScreenDef def{.rows = 4,
                      .cols = 10,
                      .hue = whiteOnBlue,
                      .locals = {},
                      .controls = {
                          paint({2, 3, 1, 4}, attr(colour::Yellow, colour::Green)),
                          text(1, 1, "TITLE TEXT"),
                          text(1, 1, "[" + leave(8) + "]"),  // the title stays between the brackets
                          text(2, 3, "ab"),                   // takes the painted colour
                          text(3, 1, "b", Look{.blink = true, .bright = true}),
                          text(3, 2, "r", Look{.reverse = true}),
                          text(4, 1, "own", Look{.hue = attr(colour::Red, colour::Black)}),
                      }};
  {
    Screen s(p.ctx, def);
    EXPECT_EQ(s.top(), 2);  // below the blanked row 1, centred across
    EXPECT_EQ(s.left(), 36);
    EXPECT_EQ(p.ctx.screen.rowText(2).substr(35, 10), "[ITLE TEX]");
    EXPECT_EQ(p.ctx.screen.at(3, 38).attr, attr(colour::Yellow, colour::Green));
    EXPECT_EQ(p.ctx.screen.at(3, 36).attr, whiteOnBlue);
    EXPECT_EQ(p.ctx.screen.at(4, 36).attr, attr(colour::White, colour::Blue, true));  // already bright
    EXPECT_EQ(p.ctx.screen.at(4, 37).attr, attr(colour::Blue, colour::LightGrey));    // white's bright bit dropped
    EXPECT_EQ(p.ctx.screen.at(5, 36).attr, attr(colour::Red, colour::Black));
    EXPECT_EQ(p.ctx.screen.rowText(5).substr(35, 10), "own       ");
  }
  EXPECT_EQ(p.ctx.screen, before);
}

TEST(OpeningAScreen, FullScreensOpenAtTheCornerAndWholeScreenSavesRestoreAll) {
  TestProgram p;
  p.ctx.screens.lastField = {20, 70, 5};
  const ScreenDef full{.hue = attr(colour::Black, colour::LightGrey), .locals = {}, .controls = {}};
  const CellScreen before = p.ctx.screen;
  {
    Screen s(p.ctx, full);
    EXPECT_EQ(std::make_pair(s.top(), s.left()), std::make_pair(1, 1));
    EXPECT_EQ(p.ctx.screen.at(25, 80).attr, attr(colour::Black, colour::LightGrey));
  }
  EXPECT_EQ(p.ctx.screen, before);

  const ScreenDef window{.rows = 3, .cols = 3, .saveWholeScreen = true, .locals = {}, .controls = {}};
  {
    Screen s(p.ctx, window);
    showText(p.ctx, 25, 1, "outside the window");
  }
  EXPECT_EQ(p.ctx.screen, before);
}

TEST(OpeningAScreen, RepeatGroupsPlaceTheirCopiesDownThenAcross) {
  TestProgram p;
  const ScreenDef def{.locals = {textLocal(3, 6)},
                      .controls = {repeatGroup({.down = 3, .across = 2, .rowStep = 2, .colStep = 10, .members = 2}),
                                   text(5, 4, "*"), stringField(5, 5, Var::local(0), 3)}};
  Screen s(p.ctx, def);
  for (int n = 1; n <= 6; ++n) s.setLocalText(0, std::to_string(n), n);
  for (int n = 1; n <= 6; ++n) s.displayCopy(n);
  EXPECT_EQ(p.ctx.screen.rowText(5).substr(3, 14), "*1        *4  ");
  EXPECT_EQ(p.ctx.screen.rowText(7).substr(3, 14), "*2        *5  ");
  EXPECT_EQ(p.ctx.screen.rowText(9).substr(3, 14), "*3        *6  ");
}

TEST(OpeningAScreen, ScrollingMovesCellsAndBlanksTheFreedRowsInTheirColours) {
  TestProgram p;
  const uint8_t plain = attr(colour::Black, colour::LightGrey), band = attr(colour::Yellow, colour::Cyan);
  const ScreenDef def{.hue = plain, .locals = {}, .controls = {paint({1, 1, 25, 2}, band)}};
  Screen s(p.ctx, def);
  for (int r = 1; r <= 4; ++r) s.showText(r, 1, "row" + std::to_string(r));
  s.scroll({1, 1, 4, 10}, 1);
  EXPECT_EQ(p.ctx.screen.rowText(1).substr(0, 4), "row2");
  EXPECT_EQ(p.ctx.screen.rowText(3).substr(0, 4), "row4");
  EXPECT_EQ(p.ctx.screen.rowText(4).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(p.ctx.screen.at(4, 1).attr, band);
  EXPECT_EQ(p.ctx.screen.at(4, 3).attr, plain);
  s.scroll({1, 1, 4, 10}, -2);
  EXPECT_EQ(p.ctx.screen.rowText(1).substr(0, 4), "    ");
  EXPECT_EQ(p.ctx.screen.rowText(3).substr(0, 4), "row2");
  s.blank({3, 1, 1, 4});
  EXPECT_EQ(p.ctx.screen.rowText(3).substr(0, 4), "    ");
  EXPECT_EQ(p.ctx.screens.lastField.row, 3);
  EXPECT_EQ(p.ctx.screens.lastField.width, 4);
  // An area of no size (a computed width that came out negative) changes nothing.
  const CellScreen before = p.ctx.screen;
  s.scroll({1, 1, 4, -3}, 1);
  s.blank({1, 1, 2, -5});
  s.showText(1, 1, "");
  EXPECT_EQ(p.ctx.screen, before);
}

TEST(OpeningAScreen, AColourSettingDrawsEverythingInIt) {
  TestProgram p;
  const uint8_t setting = attr(colour::Black, colour::LightGrey);
  setColour(p.ctx, setting);
  const ScreenDef def{.rows = 5, .cols = 20, .hue = attr(colour::White, colour::Red), .locals = {},
                      .controls = {text(1, 1, "title", Look{.hue = attr(colour::Yellow, colour::Blue)})}};
  Screen s(p.ctx, def);
  for (int c = s.left(); c < s.left() + 20; ++c) EXPECT_EQ(p.ctx.screen.at(s.top(), c).attr, setting);
}

// Three stop fields around a menu and an entry field, as the procedures lay them out.
struct LoopScreen {
  static constexpr int kSelection = 0, kName = 1, kCity = 2;
  ScreenDef def{.rows = 25,
                .cols = 80,
                .hue = attr(colour::Black, colour::LightGrey),
                .locals = {textLocal(32), textLocal(10), textLocal(10)},
                .controls = {
                    stop(1, 1),                                                 // 1
                    stop(1, 1),                                                 // 2
                    menu(3, 10, Var::local(kSelection)),                        // 3
                    menuItem(3, 10, " ALPHA "),
                    menuItem(4, 10, "  beta "),
                    menuItem(5, 10, " GAMMA "),
                    menuItem(6, 10, " Bravo "),
                    entry(8, 10, Var::local(kName), stringPicture(10)),         // 4
                    entry(9, 10, Var::local(kCity), stringPicture(10), {.required = true}),  // 5
                    stop(10, 10),                                               // 6
                }};
};

TEST(Accept, StopFieldsCompleteWithoutAKeyAndKeepTheLastKey) {
  TestProgram p;
  LoopScreen ls;
  Screen s(p.ctx, ls.def);
  EXPECT_EQ(s.lastKey(), Key::None);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 1);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 2);
  EXPECT_EQ(p.console.shows, 0);  // no key was read
  p.console.type({Key::Down, Key::Enter});
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 3);
  EXPECT_EQ(s.chosenItem(), 2);
  EXPECT_EQ(s.localText(LoopScreen::kSelection), "  beta " + std::string(25, ' '));
  p.console.type(Key::Enter);
  s.ACCEPT();  // the name field
  s.select(6);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 6);
  EXPECT_EQ(s.lastKey(), Key::Enter);
}

TEST(Accept, EscInAMenuGoesBackPastTheStopFieldsToField1) {
  TestProgram p;
  LoopScreen ls;
  Screen s(p.ctx, ls.def);
  s.select(3);
  p.console.type(Key::Esc);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 1);
  EXPECT_EQ(s.lastKey(), Key::Esc);
  EXPECT_EQ(s.chosenItem(), 0);
}

TEST(Accept, MovingBackGoesToTheNearestVisitedField) {
  TestProgram p;
  LoopScreen ls;
  Screen s(p.ctx, ls.def);
  s.select(3);
  p.console.type({Key::Enter, Key::Enter});  // the menu, then the name field
  s.ACCEPT();
  s.ACCEPT();
  p.console.type({Key::Up, Key::Enter});  // Up in the city goes back to the name
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 4);
  p.console.type({Key::Up, Key::Esc, Key::Esc});  // back to the name, to the menu, Esc there to field 1
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 1);
  EXPECT_EQ(s.lastKey(), Key::Esc);
}

TEST(Accept, AlertKeysCompleteAnyFieldForward) {
  TestProgram p;
  LoopScreen ls;
  Screen s(p.ctx, ls.def);
  s.alert(Key::F1);
  s.alert(Key::F5, Key::F8);
  s.select(3);
  p.console.type(Key::F6);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 3);
  EXPECT_EQ(s.lastKey(), Key::F6);
  EXPECT_EQ(s.chosenItem(), 0);
  p.console.type({ch('x'), Key::F1});
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 4);
  EXPECT_EQ(s.localText(LoopScreen::kName), "x         ");
  s.clearAlerts();
  p.console.type({Key::F1, Key::Enter});
  s.select(4);
  s.ACCEPT();
  EXPECT_EQ(p.console.beeps, 1);  // no longer alerted: refused
}

TEST(Accept, CompletionPassTakesTheHighlightAndStopsAtARequiredBlankField) {
  TestProgram p;
  LoopScreen ls;
  Screen s(p.ctx, ls.def);
  s.alert(Key::CtrlEnter);
  s.select(3);
  p.console.type({Key::End, Key::CtrlEnter});
  s.ACCEPT();
  ASSERT_EQ(s.lastKey(), Key::CtrlEnter);
  s.completeAll();
  EXPECT_EQ(s.lastKey(), Key::None);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 3);
  EXPECT_EQ(s.chosenItem(), 4);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 4);
  EXPECT_EQ(p.console.shows, 2);  // the two keys of the menu only
  p.console.type({ch('Y'), Key::Enter});  // the city is required: the pass waits there
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 5);
  EXPECT_FALSE(s.inCompletionPass());
  EXPECT_EQ(s.localText(LoopScreen::kCity), "Y         ");
}

TEST(Accept, PassEndsWhenTheFieldCompletedLastIsSelected) {
  TestProgram p;
  LoopScreen ls;
  Screen s(p.ctx, ls.def);
  s.setLocalText(LoopScreen::kCity, "ROME");
  s.display();
  s.select(4);
  s.startCompletionPass();
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 4);
  s.selectCompleted();  // a failed check: the pass stops, the field waits for keys
  EXPECT_FALSE(s.inCompletionPass());
  p.console.type(Key::Enter);
  s.ACCEPT();
  EXPECT_EQ(p.console.shows, 1);
}

TEST(Accept, ResumesAfterTheFieldCompletedLastOrAtTheLastField) {
  TestProgram p;
  LoopScreen ls;
  Screen s(p.ctx, ls.def);
  s.select(4);
  p.console.type(Key::Enter);
  s.ACCEPT();
  EXPECT_EQ(s.selectedField(), 5);
  {
    // A called procedure's screen comes and goes in between.
    const ScreenDef other{.rows = 3, .cols = 10, .locals = {}, .controls = {stop(1, 1)}};
    Screen called(p.ctx, other);
    called.ACCEPT();
  }
  s.select(6);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 6);
  s.ACCEPT();  // the last field again
  EXPECT_EQ(s.completedField(), 6);
  s.select(99);
  EXPECT_EQ(s.selectedField(), 6);
}

// ---------------------------------------------------------------------------------------
// Menus

struct MenuRun {
  std::vector<Key> keys;
  int chosen;        // after the menu ends
  int completed;     // 3 forward, 1 backward
  int highlighted;   // the item whose text the selection holds (0: unchanged)
  int beeps = 0;
};

TEST(MenuField, MovesChoosesAndSearchesByFirstLetter) {
  const MenuRun runs[] = {
      {{Key::Enter}, 1, 3, 1},
      {{Key::Down, Key::Down, Key::Enter}, 3, 3, 3},
      {{Key::End, Key::Down}, 4, 3, 4},  // Down on the last item chooses it
      {{Key::Up}, 0, 1, 0},              // Up on the first item leaves backwards
      {{Key::Tab, Key::Tab, Key::Tab, Key::Tab, Key::Enter}, 1, 3, 1},  // Tab wraps
      {{Key::ShiftTab, Key::Enter}, 4, 3, 4},
      {{Key::End, Key::Home, Key::Enter}, 1, 3, 1},
      {{Key::Left, Key::Right, Key::Enter}, 1, 3, 1},  // one item per row
      {{ch('g'), Key::Enter}, 3, 3, 3},                // case does not matter
      {{ch('b'), Key::Enter}, 2, 3, 2},                // leading blanks skipped
      {{ch('b'), ch('b'), Key::Enter}, 4, 3, 4},       // the search goes on after the highlight
      {{ch('b'), ch('b'), ch('B'), Key::Enter}, 2, 3, 2},  // and wraps to the first
      {{ch('z'), Key::F3, Key::Enter}, 1, 3, 1, 2},        // no item: the bell
      {{ch('a'), Key::Enter}, 1, 3, 1, 1},                 // the highlighted item itself is not another match
  };
  for (const MenuRun& r : runs) {
    TestProgram p;
    LoopScreen ls;
    Screen s(p.ctx, ls.def);
    s.select(3);
    for (Key k : r.keys) p.console.type(k);
    s.ACCEPT();
    SCOPED_TRACE(::testing::Message() << "keys: " << r.keys.size() << " first " << keyName(r.keys[0]));
    EXPECT_EQ(s.chosenItem(), r.chosen);
    EXPECT_EQ(s.completedField(), r.completed);
    EXPECT_EQ(p.console.beeps, r.beeps);
    if (r.highlighted) {
      EXPECT_EQ(s.localText(LoopScreen::kSelection).substr(0, 7), ls.def.controls[2 + r.highlighted].text);
    }
  }
}

TEST(MenuField, HighlightStartsOnTheItemTheSelectionNamesAndUsesTheSelectColour) {
  TestProgram p;
  LoopScreen ls;
  Screen s(p.ctx, ls.def);
  s.setLocalText(LoopScreen::kSelection, " GAMMA");  // trailing blanks do not matter
  s.select(3);
  std::vector<uint8_t> attrs;
  p.console.beforeKey = [&] {
    attrs = {p.ctx.screen.at(3, 10).attr, p.ctx.screen.at(5, 10).attr};
  };
  p.console.type(Key::Enter);
  s.ACCEPT();
  EXPECT_EQ(s.chosenItem(), 3);
  EXPECT_EQ(attrs, (std::vector<uint8_t>{attr(colour::Black, colour::LightGrey), attr(colour::LightGrey, colour::Black)}));
  EXPECT_EQ(p.ctx.screen.at(5, 10).attr, attr(colour::Black, colour::LightGrey));
}

TEST(MenuField, UpAndDownGoToItemsWhoseColumnsOverlap) {
  const ScreenDef def{.locals = {textLocal(32)},
                      .controls = {stop(1, 1), menu(2, 1, Var::local(0)), menuItem(2, 10, "TOP"),
                                   menuItem(3, 40, "FAR RIGHT"), menuItem(4, 11, "BELOW"),
                                   menuItem(4, 30, "SAME ROW")}};
  struct Case {
    std::vector<Key> keys;
    int chosen;
    Key last;
  };
  // Down from TOP passes FAR RIGHT (no overlap) to BELOW; Left and Right stay on a row;
  // nothing above SAME ROW overlaps it, so Up leaves the menu backwards.
  const Case cases[] = {
      {{Key::Down, Key::Enter}, 3, Key::Enter},
      {{Key::Down, Key::Up, Key::Enter}, 1, Key::Enter},
      {{Key::Down, Key::Right, Key::Enter}, 4, Key::Enter},
      {{Key::Down, Key::Right, Key::Left, Key::Enter}, 3, Key::Enter},
      {{Key::Down, Key::Right, Key::Up}, 0, Key::Up},
      {{Key::Down, Key::Down}, 3, Key::Down},
  };
  for (const Case& c : cases) {
    TestProgram p;
    Screen s(p.ctx, def);
    s.select(2);
    for (Key k : c.keys) p.console.type(k);
    s.ACCEPT();
    EXPECT_EQ(s.chosenItem(), c.chosen) << c.keys.size() << " keys";
    EXPECT_EQ(s.lastKey(), c.last);
    EXPECT_EQ(s.completedField(), c.last == Key::Up ? 1 : 2);
  }
}

// ---------------------------------------------------------------------------------------
// Pause fields, point bars, text areas

TEST(PauseField, ShowsItsPromptOnlyWhileWaiting) {
  TestProgram p;
  const ScreenDef def{.rows = 25, .cols = 80, .hue = attr(colour::White, colour::Cyan), .locals = {},
                      .controls = {stop(1, 1), pause(24, 28, "Press Enter To Exit Help"), stop(24, 52)}};
  Screen s(p.ctx, def);
  std::string shown;
  p.console.beforeKey = [&] { shown = p.ctx.screen.rowText(24).substr(27, 24); };
  s.ACCEPT();
  p.console.type(Key::Up);
  s.ACCEPT();
  EXPECT_EQ(shown, "Press Enter To Exit Help");
  EXPECT_EQ(s.completedField(), 1);  // Up goes back
  p.console.type(ch('x'));
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 2);
  EXPECT_EQ(s.lastKey(), ch('x'));
  EXPECT_EQ(p.ctx.screen.rowText(24).substr(27, 24), std::string(24, ' '));
  s.select(2);
  s.startCompletionPass();
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 2);
  EXPECT_EQ(s.lastKey(), Key::None);
}

struct ListScreen {
  static constexpr int kBar = 0, kItem = 1;
  ScreenDef def{.rows = 25,
                .cols = 80,
                .hue = attr(colour::Black, colour::LightGrey),
                .locals = {numberLocal(), textLocal(10, 5)},
                .controls = {
                    stop(21, 77),
                    stop(21, 77),
                    repeatGroup({.down = 5, .members = 2}),
                    pointBar({6, 4, 1, 20}, Var::local(kBar), 2, attr(colour::LightGrey, colour::Black)),
                    stringField(6, 5, Var::local(kItem), 10),
                }};
};

void fillRows(Screen& s, int rows) {
  for (int n = 1; n <= 5; ++n) s.setLocalText(ListScreen::kItem, n <= rows ? "ROW " + std::to_string(n) : "", n);
  for (int n = 1; n <= 5; ++n) s.displayCopy(n);
}

TEST(PointBar, MovesOverTheFilledRowsAndEndsTheLoopAtTheEdges) {
  struct Case {
    int filled, start;
    std::vector<Key> keys;
    Key last;
    int barRow;
    int completed = 3;
  };
  const Case cases[] = {
      {5, 1, {Key::Down, Key::Down, Key::Enter}, Key::Enter, 3},
      {5, 1, {Key::Up}, Key::Up, 1},
      {5, 5, {Key::Down}, Key::Down, 5},
      {3, 3, {Key::Down}, Key::Down, 5},     // only blank rows below: ends on the last row
      {3, 5, {Key::Enter}, Key::Enter, 1},   // a blank row is never rested on
      {3, 1, {Key::End, Key::Ins}, Key::Ins, 3},
      {3, 3, {Key::Home, Key::PgDn}, Key::PgDn, 1},
      {3, 1, {Key::Tab, Key::Tab, Key::Tab}, Key::Tab, 5},
      {3, 2, {Key::ShiftTab, Key::ShiftTab}, Key::ShiftTab, 1},
      {3, 2, {Key::F5, Key::Right, ch('k')}, ch('k'), 2},  // other keys are ignored
      {3, 2, {Key::Esc}, Key::Esc, 2, 2},                    // back to the field it names
      {3, 2, {Key::F1}, Key::F1, 2},                         // an alert key
  };
  for (const Case& c : cases) {
    TestProgram p;
    ListScreen ls;
    Screen s(p.ctx, ls.def);
    fillRows(s, c.filled);
    s.setLocalNumber(ListScreen::kBar, c.start);
    s.alert(Key::F1);
    s.select(3);
    for (Key k : c.keys) p.console.type(k);
    s.ACCEPT();
    SCOPED_TRACE(::testing::Message() << "filled " << c.filled << " start " << c.start << " last "
                                      << keyName(c.last));
    EXPECT_EQ(s.completedField(), c.completed);
    EXPECT_EQ(s.lastKey(), c.last);
    EXPECT_EQ(s.localNumber(ListScreen::kBar), c.barRow);
    EXPECT_EQ(p.console.beeps, 0);
  }
}

TEST(PointBar, DrawsItsSelectColourAndPassesOverAnEmptyPage) {
  TestProgram p;
  ListScreen ls;
  Screen s(p.ctx, ls.def);
  fillRows(s, 2);
  s.select(3);
  std::vector<uint8_t> attrs;
  p.console.beforeKey = [&] { attrs = {p.ctx.screen.at(6, 4).attr, p.ctx.screen.at(6, 23).attr, p.ctx.screen.at(7, 4).attr}; };
  p.console.type(Key::Enter);
  s.ACCEPT();
  const uint8_t lit = attr(colour::LightGrey, colour::Black), plain = attr(colour::Black, colour::LightGrey);
  EXPECT_EQ(attrs, (std::vector<uint8_t>{lit, lit, plain}));
  EXPECT_EQ(p.ctx.screen.at(6, 4).attr, plain);
  EXPECT_EQ(p.ctx.screens.lastField.row, 6);
  EXPECT_EQ(p.ctx.screens.lastField.width, 20);

  fillRows(s, 0);
  s.select(3);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 3);
  EXPECT_EQ(p.console.keysLeft(), 0u);
}

TEST(PointBar, AnIgnoredKeyLeavesNoSecondBarBehind) {
  TestProgram p;
  ListScreen ls;
  Screen s(p.ctx, ls.def);
  fillRows(s, 3);
  s.select(3);
  std::vector<uint8_t> firstRow;
  p.console.beforeKey = [&] { firstRow.push_back(p.ctx.screen.at(6, 4).attr); };
  p.console.type({Key::F5, Key::Home, Key::Down, Key::Enter});
  s.ACCEPT();
  const uint8_t lit = attr(colour::LightGrey, colour::Black), plain = attr(colour::Black, colour::LightGrey);
  EXPECT_EQ(firstRow, (std::vector<uint8_t>{lit, lit, lit, plain}));
  EXPECT_EQ(s.localNumber(ListScreen::kBar), 2);
}

TEST(PointBar, RestsOnTheRowsInUseEvenWhenTheyShowNothing) {
  TestProgram p;
  ListScreen ls;
  Screen s(p.ctx, ls.def);
  fillRows(s, 0);  // one entry whose text is blank, such as a room left blank
  s.setRowsInUse(1);
  s.setLocalNumber(ListScreen::kBar, 4);
  s.select(3);
  p.console.type({Key::Down, Key::Enter});
  s.ACCEPT();
  EXPECT_EQ(s.lastKey(), Key::Down) << "Down on the only row ends the loop";
  EXPECT_EQ(s.localNumber(ListScreen::kBar), 5);
  s.select(3);
  s.ACCEPT();
  EXPECT_EQ(s.lastKey(), Key::Enter);
  EXPECT_EQ(s.localNumber(ListScreen::kBar), 1) << "the bar was moved to the row in use";

  fillRows(s, 3);
  s.setRowsInUse(0);  // cells left on the screen count for nothing: passed over
  s.select(3);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), 3);
  EXPECT_EQ(s.lastKey(), Key::Enter);
}

// A procedure that goes round its stop fields and never reaches a field that reads a
// key. The screen gives it a key after a while, and the loop that leaves on Esc ends.
TEST(Accept, ALoopThatReadsNoKeyWaitsForOneAfterAWhile) {
  for (const bool hookSet : {false, true}) {
    TestProgram p;
    int hookRuns = 0;
    p.ctx.screens.onKeylessLoop = hookSet ? std::function<void()>([&] { ++hookRuns; }) : nullptr;
    const ScreenDef def{.rows = 3, .cols = 10, .hue = 0x07, .locals = {}, .controls = {stop(1, 1), stop(1, 1)}};
    Screen s(p.ctx, def);
    p.console.type({Key::Down, Key::Esc});
    int accepts = 0;
    for (; s.lastKey() != Key::Esc && accepts < 100000; ++accepts) {
      s.ACCEPT();
      s.select(1);
    }
    EXPECT_EQ(s.lastKey(), Key::Esc);
    EXPECT_EQ(p.console.keysLeft(), 0u);
    EXPECT_LT(accepts, 3000) << "two keys, each after a bounded number of fields";
    EXPECT_EQ(hookRuns, hookSet ? 2 : 0);
  }
}

TEST(TextArea, EditsAMemoAsThreeLines) {
  struct Case {
    std::string before;
    std::vector<Key> keys;
    std::string after;  // trailing blanks left out
    int completed;
    int beeps = 0;
  };
  auto typed = [](std::string_view s, std::vector<Key> then) {
    std::vector<Key> keys;
    for (char c : s) keys.push_back(ch(c));
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
  };
  const std::string line2(35, 'b');
  const Case cases[] = {
      {"", typed("AB", {Key::Enter, ch('C'), Key::Down, ch('D'), Key::Enter}),
       "AB" + std::string(33, ' ') + "C" + std::string(34, ' ') + " D", 2},
      {"", typed("", {Key::Down, Key::Down, Key::Down}), "", 2},  // Down leaves from the last line
      {"", typed("x", {Key::Up}), "x", 1},                        // Up leaves from the first line
      {std::string(35, 'a'), typed("", {Key::End, Key::Right, ch('!'), Key::Enter, Key::Enter}),
       std::string(35, 'a') + "!", 2},  // Right across the end of a line
      {"abc", typed("", {Key::Right, Key::Backspace, Key::Del, Key::Enter, Key::Enter, Key::Enter}), "c", 2},
      {"abc", typed("", {Key::Left, Key::Enter, Key::Enter, Key::Enter}), "abc", 2, 1},
      {"abc", typed("xy", {Key::Esc, Key::Esc}), "abc", 1},  // restore, then leave backwards
  };
  for (const Case& c : cases) {
    TestProgram p;
    const ScreenDef def{.rows = 10, .cols = 40, .fixedRow = 1, .fixedCol = 1, .locals = {textLocal(105)},
                        .controls = {stop(1, 1), textArea(3, 3, Var::local(0))}};
    Screen s(p.ctx, def);
    s.setLocalText(0, c.before);
    s.display();
    s.select(2);
    for (Key k : c.keys) p.console.type(k);
    s.ACCEPT();
    SCOPED_TRACE(c.after);
    EXPECT_EQ(s.completedField(), c.completed);
    const std::string memo = s.localText(0);
    EXPECT_EQ(memo.substr(0, memo.find_last_not_of(' ') + 1), c.after);
    EXPECT_EQ(p.console.beeps, c.beeps);
  }
}

}  // namespace
}  // namespace domira
