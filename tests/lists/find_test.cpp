// Finding a record in a list with Ctrl-F: the find window over the list, the page it
// builds at the record found, Esc leaving everything as it was, a pick list called from
// a form, and the keys the find field refuses.
#include <gtest/gtest.h>

#include "forms/forms.h"
#include "lists/pick_lists.h"
#include "lists/register_fixture.h"
#include "lists/registers.h"
#include "shell/main_menu.h"

namespace domira {
namespace {

using testing::addNumberedItems;
using testing::itemName;
using testing::itemNames;
using testing::Scenario;

// The find window as seen, by its title on the top border.
struct FindWindow {
  int top = 0, left = 0;
  explicit FindWindow(const Scenario& s) {
    const auto [row, col] = s.find(" Find ");
    if (row == 0) return;
    top = row;
    left = col - 2;
  }
  bool shown() const { return top > 0; }
};

struct FindCase {
  const char* typed;
  int first, last;  // the items shown after Enter
  int barRow;
  int beeps;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class FindInTheHomeInventory : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindInTheHomeInventory, BuildsThePageAtTheFirstRecordAtOrAfterTheTypedText) {
  const FindCase& c = GetParam();
  Scenario s;
  addNumberedItems(s, 40);
  s.type({Key::PgDn, Key::Down, Key::CtrlF});  // from somewhere in the middle
  s.type(c.typed);
  s.type({Key::Enter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_FALSE(FindWindow(s).shown());
  EXPECT_EQ(s.itemsShown(), itemNames(c.first, c.last));
  EXPECT_EQ(s.barRow(), c.barRow);
  EXPECT_EQ(s.beeps(), c.beeps);
  EXPECT_EQ(s.totalShown(), "       400");
}

INSTANTIATE_TEST_SUITE_P(
    HomeInventory, FindInTheHomeInventory,
    ::testing::Values(
        // Folded as the key folds: "item 2" is "ITEM 2", which "ITEM 20" follows.
        FindCase{"item 2", 20, 34, 6, 0},
        FindCase{"ITEM 205", 21, 35, 6, 0},  // between two records: the next one
        FindCase{"  ITEM 07", 7, 21, 6, 0},  // leading blanks are dropped
        FindCase{"", 1, 15, 6, 0},           // nothing typed: the first record
        // A match on the last page: the page starts there, short, as a pick list opens.
        FindCase{"ITEM 38", 38, 40, 6, 0}, FindCase{"ITEM 40", 40, 40, 6, 0},
        // Nothing at or after it: the last page, the bar on its last row, a beep.
        FindCase{"ZZZ", 26, 40, 20, 1}, FindCase{"ITEM 41", 26, 40, 20, 1}));

TEST(FindInAList, OpensASmallWindowInTheListsColoursWithTheListBehindIt) {
  Scenario s;
  addNumberedItems(s, 20);
  s.type({Key::CtrlF});
  s.type("IT");
  const size_t typing = s.nextWait();
  s.type({Key::Esc});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  s.lookAtWait(typing);
  const FindWindow w(s);
  ASSERT_TRUE(w.shown());
  // Below the bar's row, centred: 4 rows of 39 columns, a field as wide as ITM:ITEM.
  EXPECT_EQ(w.top, 7);
  EXPECT_EQ(w.left, 21);
  EXPECT_EQ(s.cells(7, 23, 6), " Find ");
  EXPECT_EQ(s.seen.at(7, 21).ch, 201);  // ╔ and ╝ at the corners
  EXPECT_EQ(s.seen.at(10, 59).ch, 188);
  EXPECT_EQ(s.cells(8, 23, 35), "IT" + std::string(33, ' '));
  EXPECT_EQ(s.trimmedCells(9, 23, 30), "Enter to Find  Esc to Close");
  EXPECT_EQ(s.attrAt(7, 21), attr(colour::Yellow, colour::Cyan));    // the frame in the band
  EXPECT_EQ(s.attrAt(7, 24), attr(colour::White, colour::Cyan));     // "Find"
  EXPECT_EQ(s.attrAt(9, 23), attr(colour::Yellow, colour::Cyan));    // "Enter"
  EXPECT_EQ(s.attrAt(9, 29), attr(colour::White, colour::Cyan));     // "to Find"
  EXPECT_EQ(s.attrAt(8, 23), attr(colour::LightGrey, colour::Black));  // the field, lit like the bar
  EXPECT_EQ(s.seen.cursor.row, 8);
  EXPECT_EQ(s.seen.cursor.col, 25);
  // The list stays: the rows above and below the window, and beside it.
  EXPECT_EQ(s.trimmedCells(6, 5, 35), "ITEM 01");
  EXPECT_EQ(s.trimmedCells(11, 5, 35), "ITEM 06");
  EXPECT_EQ(s.trimmedCells(8, 5, 15), "ITEM 03");
}

TEST(FindInAList, EscOrCtrlEscClosesTheWindowWithTheListAsItWas) {
  for (const Key close : {Key::Esc, Key::CtrlEsc}) {
    Scenario s;
    addNumberedItems(s, 40);
    s.type({Key::PgDn, Key::Down, Key::Down});
    const size_t before = s.nextWait();
    s.type({Key::CtrlF});
    s.type("ITEM 3");
    s.type({close});
    const size_t after = s.nextWait();
    EXPECT_FALSE(s.run(SHOW_ITEMS)) << keyName(close);  // the list is still open
    EXPECT_EQ(s.waits.at(after), s.waits.at(before)) << keyName(close);
    EXPECT_EQ(s.itemsShown(), itemNames(16, 30));
    EXPECT_EQ(s.barRow(), 8);
    EXPECT_EQ(s.beeps(), 0);
  }
}

// Up discards what was typed, as in every field; the field is still open.
TEST(FindInAList, UpDiscardsTheTypedTextAndKeepsTheWindowOpen) {
  Scenario s;
  addNumberedItems(s, 40);
  s.type({Key::CtrlF});
  s.type("ITEM 3");
  s.type({Key::Up});
  const size_t discarded = s.nextWait();
  s.type("ITEM 2");
  s.type({Key::Enter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.itemsShown(), itemNames(20, 34));
  s.lookAtWait(discarded);
  ASSERT_TRUE(FindWindow(s).shown());
  EXPECT_EQ(s.trimmedCells(8, 23, 35), "");
}

// The other keys of the list are not the find field's: each is refused with a beep and
// what was typed stays.
TEST(FindInAList, TheFindFieldRefusesTheListsKeys) {
  Scenario s;
  for (const char* last : {"ADAMS", "BROWN", "LEE", "MOORE"}) {
    RecordFile& f = s.t.ctx.file(FileId::Address);
    f.clearBlank();
    f.buffer().setText(ADD::FIRST_NAME, "ANN");
    f.buffer().setText(ADD::LAST_NAME, last);
    f.add();
  }
  s.type({Key::CtrlF});
  s.type("l");
  s.type({Key::F1, Key::F10, Key::CtrlF, Key::PgDn, Key::CtrlPgDn, Key::Ins, Key::F2});
  const size_t refused = s.nextWait();
  s.type("ee");
  s.type({Key::Enter});
  EXPECT_FALSE(s.run(SHOW_ADDRESS));
  EXPECT_EQ(s.beeps(), 6);  // Ins switches to insert mode: a key of the field
  for (const CellScreen& wait : s.waits) EXPECT_EQ(wait.rowBytes(2).find("ADDRESS DATABASE INFO"), std::string::npos);
  EXPECT_EQ(s.t.printer.opens, 0) << "no label printed";
  EXPECT_EQ(s.trimmedCells(6, 4, 30), "ANN LEE");
  EXPECT_EQ(s.trimmedCells(7, 4, 30), "ANN MOORE");
  EXPECT_EQ(s.attrAt(6, 3), attr(colour::LightGrey, colour::Black));
  s.lookAtWait(refused);
  const FindWindow w(s);
  ASSERT_TRUE(w.shown());
  EXPECT_EQ(s.cells(w.top + 1, w.left + 2, 17), "l                ");
}

// The key folds a to z only, so a name keeps its small accented letters in the key: the
// capital typed for one is taken as the small letter, and a name stored with the capital
// itself is still found. Code page 437: \x81 u, \x9a U; \xa4 n, \xa5 N (tilde); \x82 e,
// \x90 E (acute); \x86 a (ring).
TEST(FindInAList, AnAccentedCapitalFindsItsSmallLetter) {
  const struct {
    const char* typed;
    const char* first;  // the first row after Enter
  } cases[] = {
      {"M\x9aLLER", "A M\x81ller"},   // MÜLLER finds Müller
      {"m\x81", "A M\x81ller"},       // and so does its small letter
      {"PE\xa5", "A Pe\xa4" "a"},        // PEÑ finds Peña
      {"\x90TI", "A \x90TIENNE"},     // ÉTIENNE is stored with its capital: found as typed
      {"MY", "A MYERS"},
  };
  for (const auto& c : cases) {
    Scenario s;
    for (const char* last : {"ADAMS", "M\x81ller", "MYERS", "Pe\xa4" "a", "PEREZ", "ZED", "\x86SA", "\x90TIENNE"}) {
      RecordFile& f = s.t.ctx.file(FileId::Address);
      f.clearBlank();
      f.buffer().setText(ADD::FIRST_NAME, "A");
      f.buffer().setText(ADD::LAST_NAME, last);
      f.add();
    }
    s.type({Key::CtrlF});
    s.type(c.typed);
    s.type({Key::Enter});
    EXPECT_FALSE(s.run(SHOW_ADDRESS));
    EXPECT_EQ(s.trimmedCells(6, 4, 30), c.first) << c.typed;
    EXPECT_EQ(s.beeps(), 0) << c.typed;
  }
}

// A pick list opened by F1 from the item form: the find moves the bar, Enter there picks.
TEST(FindInAList, APickListOpenedFromAFormFindsAndPicks) {
  Scenario s;
  for (const char* room : {"ATTIC", "BATH", "BEDROOM 1", "BEDROOM 2", "BEDROOM 3", "CELLAR", "DEN", "DINING ROOM",
                           "GARAGE", "HALL", "KITCHEN", "LAUNDRY", "LIBRARY", "LIVING ROOM", "PORCH", "STUDY"})
    s.addRoom(room);
  RecordFile& items = s.t.ctx.file(FileId::Items);
  items.clearBlank();
  items.getByNumber(0);
  s.t.ctx.ACTION = 1;
  s.type({Key::F1, Key::CtrlF});
  s.type("lib");
  const size_t typing = s.nextWait();
  s.type({Key::Enter});
  const size_t found = s.nextWait();
  s.type({Key::Enter});
  EXPECT_FALSE(s.run(GET_ITEM));
  EXPECT_EQ(s.find("Rooms in the Home").first, 0);
  EXPECT_NE(s.find("ROOM  :LIBRARY").first, 0);
  EXPECT_EQ(s.t.ctx.ACTION, 1);

  s.lookAtWait(typing);
  const FindWindow w(s);
  ASSERT_TRUE(w.shown());
  EXPECT_EQ(s.attrAt(w.top, w.left), attr(colour::Black, colour::Cyan));
  EXPECT_EQ(s.attrAt(w.top + 2, w.left + 2), attr(colour::Yellow, colour::Cyan));  // "Enter"
  EXPECT_EQ(s.attrAt(w.top + 1, w.left + 2), attr(colour::Cyan, colour::Black));   // the field, lit
  EXPECT_EQ(s.cells(w.top + 1, w.left + 2, 15), "lib            ");

  s.lookAtWait(found);
  const auto [titleRow, titleCol] = s.find("Rooms in the Home");
  ASSERT_NE(titleRow, 0);
  const int listTop = titleRow - 1, listLeft = titleCol - 7;
  EXPECT_EQ(s.trimmedCells(listTop + 3, listLeft + 8, 15), "LIBRARY");
  EXPECT_EQ(s.attrAt(listTop + 3, listLeft + 7), attr(colour::Cyan, colour::Black));
  EXPECT_EQ(s.trimmedCells(listTop + 6, listLeft + 8, 15), "STUDY");
  EXPECT_EQ(s.trimmedCells(listTop + 7, listLeft + 8, 15), "");
}

// Where no list alerts it, Ctrl-F is a key no field takes: a beep, and the screen
// stays, the help pages and the main menu included.
TEST(FindInAList, CtrlFChangesNothingOutsideTheLists) {
  struct Case {
    const char* where;
    Procedure procedure;
    std::vector<Key> before;
  };
  const Case cases[] = {{"the main menu", MAIN, {}},
                        {"a help page", SHOW_ITEMS, {Key::F1}},
                        {"the item form", SHOW_ITEMS, {Key::Enter}}};
  for (const Case& c : cases) {
    Scenario s;
    addNumberedItems(s, 3);
    for (Key k : c.before) s.type({k});
    const size_t before = s.nextWait();
    s.type({Key::CtrlF});
    const size_t after = s.nextWait();
    EXPECT_FALSE(s.run(c.procedure)) << c.where;
    EXPECT_EQ(s.waits.at(after), s.waits.at(before)) << c.where;
    EXPECT_EQ(s.beeps(), 1) << c.where;
  }
}

}  // namespace
}  // namespace domira
