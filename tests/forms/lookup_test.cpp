// The room pick list called with F1 from the item form, the lookup forms behind the pick
// lists, and the state form's duplicate test.
#include <gtest/gtest.h>

#include "forms/forms.h"
#include "forms/update_form.h"
#include "screens/screen_def.h"
#include "lists/pick_lists.h"
#include "lists/register_fixture.h"

namespace domira {
namespace {

using testing::Scenario;
using testing::trimmed;

// A window as seen, found by a text at a known place inside it.
struct Window {
  // The reference follows the scenario, but top and left are worked out once, so a Window has to
  // be built after lookAtWait has chosen the wait to look at.
  const Scenario& s;
  int top = 0, left = 0;
  // titleRow and titleCol give the title's place inside the window, counted from 1. A title given
  // as 2, 8 and found on screen row 5, column 30 puts top at 4 and left at 23.
  Window(const Scenario& sc, std::string_view title, int titleRow, int titleCol) : s(sc) {
    const auto [row, col] = s.find(title);
    // find answers row 0 for a text that is not on the screen; top then stays 0 and shown() is
    // false.
    if (row == 0) return;
    top = row - titleRow + 1;
    left = col - titleCol + 1;
  }
  bool shown() const { return top > 0; }
  std::string at(int row, int col, int width) const { return trimmed(s.cells(top + row - 1, left + col - 1, width)); }
  uint8_t attrAt(int row, int col) const { return s.attrAt(top + row - 1, left + col - 1); }
};

Window roomList(const Scenario& s) { return Window(s, "Rooms in the Home", 2, 8); }
// By its first label, which the pick list beside the room field leaves in view.
Window itemForm(const Scenario& s) { return Window(s, "ROOM  :", 6, 4); }
Window roomForm(const Scenario& s) { return Window(s, "Update a Room in the Home", 2, 7); }

// The room on the pick list's bar row, "" when the bar is on no row.
std::string roomUnderBar(const Window& list) {
  // The rooms lie in window rows 4 to 16. The bar is told by cyan on black in column 8, one cell
  // left of the room's text.
  for (int row = 4; row <= 16; ++row)
    if (list.attrAt(row, 8) == attr(colour::Cyan, colour::Black)) return list.at(row, 9, 15);
  return "";
}

// The names are in sorted order so that a test can count its keys: one Down from ATTIC reaches
// BATH, and one Down from KITCHEN reaches LIBRARY.
void addRooms(Scenario& s) {
  for (const char* room : {"ATTIC", "BATH", "DEN", "KITCHEN", "LIBRARY", "PORCH"}) s.addRoom(room);
}

TEST(RoomPickList, OpensBesideTheRoomFieldWithTheBarOnTheTypedRoom) {
  // The exact name, another case and the first letters alone must all lead to the same row.
  for (const char* typed : {"KITCHEN", "kitchen", "KIT"}) {
    Scenario s;
    addRooms(s);
    s.startItemAdd();
    s.type(typed);
    s.type({Key::F1});
    // run gives false when the typed keys are used up before the form returns; what is then on the
    // screen is the list still waiting.
    EXPECT_FALSE(s.run(GET_ITEM));
    const Window list = roomList(s);
    ASSERT_TRUE(list.shown()) << typed;
    EXPECT_EQ(roomUnderBar(list), "KITCHEN") << typed;
    const Window form = itemForm(s);
    // The room field starts in window column 11 and is 15 wide, so it ends in column 25. Column
    // 26, the first one free, is screen column form.left + 25.
    EXPECT_EQ(list.left, form.left + 10 + 15) << "right of the room field";
  }
}

TEST(RoomPickList, EnterPicksTheRoomAndTheFormGoesOnToTheItem) {
  Scenario s;
  addRooms(s);
  s.startItemAdd();
  s.type("KIT");
  s.type({Key::F1, Key::Down, Key::Enter});
  EXPECT_FALSE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 1);  // the form's own request is back
  const Window form = itemForm(s);
  EXPECT_EQ(form.at(6, 11, 15), "LIBRARY");
  // The room field is on window row 6, which is screen row top + 5; top + 6 is therefore the item
  // field below it.
  EXPECT_EQ(s.seen.cursor.row, form.top + 6);  // the item field waits
  EXPECT_FALSE(roomList(s).shown());
}

TEST(RoomPickList, EscLeavesTheTypedRoomAndTheCursorInIt) {
  Scenario s;
  addRooms(s);
  s.startItemAdd();
  s.type("KIT");
  // Down moves the bar to LIBRARY before Esc, so a list that copied its bar row into the form on
  // leaving would show here.
  s.type({Key::F1, Key::Down, Key::Esc});
  EXPECT_FALSE(s.run(GET_ITEM));
  const Window form = itemForm(s);
  EXPECT_EQ(form.at(6, 11, 15), "KIT");
  EXPECT_EQ(s.seen.cursor.row, form.top + 5);
  EXPECT_EQ(s.t.ctx.ACTION, 1);
}

TEST(RoomPickList, F1InsideThePickListIsIgnored) {
  Scenario s;
  addRooms(s);
  s.startItemAdd();
  // The room field is empty, so the bar starts on ATTIC. The second F1 must not move it or use up
  // the Down after it, or the pick would not be BATH.
  s.type({Key::F1, Key::F1, Key::Down, Key::Enter});
  EXPECT_FALSE(s.run(GET_ITEM));
  EXPECT_EQ(itemForm(s).at(6, 11, 15), "BATH");
}

TEST(RoomPickList, AnEmptyRoomsFileOpensTheAddFormAndLeavingItKeepsTheField) {
  Scenario s;
  s.startItemAdd();
  s.type("DEN");
  s.type({Key::F1});
  // nextWait is taken while the keys are being queued and marks the wait reached once the keys so
  // far are read; lookAtWait brings that screen back after the run.
  const size_t adding = s.nextWait();
  // A single Esc has to close the add form and the empty list behind it, and land in the room
  // field again.
  s.type({Key::Esc});
  EXPECT_FALSE(s.run(GET_ITEM));
  EXPECT_FALSE(roomList(s).shown());
  const Window form = itemForm(s);
  EXPECT_EQ(form.at(6, 11, 15), "DEN");
  EXPECT_EQ(s.seen.cursor.row, form.top + 5);
  EXPECT_EQ(s.t.ctx.file(FileId::Rooms).records(), 0u);

  s.lookAtWait(adding);
  const Window add = roomForm(s);
  ASSERT_TRUE(add.shown());
  EXPECT_EQ(add.at(4, 4, 30), "Record will be Added");
}

TEST(RoomPickList, ARoomAddedInTheListIsPutUnderTheBarAndPickedWithEnter) {
  Scenario s;
  addRooms(s);
  s.startItemAdd();
  s.type({Key::F1, Key::Ins});
  s.type("GARAGE");
  s.type({Key::Enter});
  const size_t added = s.nextWait();
  s.type({Key::Enter});
  EXPECT_FALSE(s.run(GET_ITEM));
  EXPECT_EQ(itemForm(s).at(6, 11, 15), "GARAGE");
  // The room form's last message stays until the item form completes its next field.
  EXPECT_EQ(itemForm(s).at(4, 10, 30), "Record will be Added");
  // GARAGE was written last but stands fourth: the names come back in sorted order, not in the
  // order of writing.
  EXPECT_EQ(s.firstFieldsOnFile(FileId::Rooms),
            (std::vector<std::string>{"ATTIC", "BATH", "DEN", "GARAGE", "KITCHEN", "LIBRARY", "PORCH"}));

  s.lookAtWait(added);
  const Window list = roomList(s);
  // After the addition the list starts at the new room, on its first row 4, with the next name in
  // order below it.
  EXPECT_EQ(list.at(4, 9, 15), "GARAGE");
  EXPECT_EQ(roomUnderBar(list), "GARAGE");
  EXPECT_EQ(list.at(5, 9, 15), "KITCHEN");
}

TEST(RoomPickList, CtrlEnterChangesTheRoomInsteadOfPickingIt) {
  Scenario s;
  addRooms(s);
  s.startItemAdd();
  s.type({Key::F1, Key::Down, Key::CtrlEnter, Key::CtrlHome});
  s.type("BATHROOM");
  s.type({Key::Enter});
  EXPECT_FALSE(s.run(GET_ITEM));
  EXPECT_EQ(roomUnderBar(roomList(s)), "BATHROOM");
  EXPECT_EQ(s.firstFieldsOnFile(FileId::Rooms),
            (std::vector<std::string>{"ATTIC", "BATHROOM", "DEN", "KITCHEN", "LIBRARY", "PORCH"}));
}

TEST(RoomPickList, DelRemovesTheRoomAfterConfirmation) {
  Scenario s;
  addRooms(s);
  s.startItemAdd();
  s.type({Key::F1, Key::Down, Key::Del, Key::Enter});
  EXPECT_FALSE(s.run(GET_ITEM));
  // With BATH gone the bar stands on the room that followed it.
  EXPECT_EQ(roomUnderBar(roomList(s)), "DEN");
  EXPECT_EQ(s.firstFieldsOnFile(FileId::Rooms),
            (std::vector<std::string>{"ATTIC", "DEN", "KITCHEN", "LIBRARY", "PORCH"}));
}

TEST(LookupForms, DuplicateRoomsAreAcceptedAndListedSideBySide) {
  Scenario s;
  s.addRoom("DEN");
  s.t.ctx.ACTION = 4;
  s.type({Key::Ins});
  s.type("den");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(FIND_ROOM));
  EXPECT_EQ(s.firstFieldsOnFile(FileId::Rooms), (std::vector<std::string>{"DEN", "den"}));
}

// --- The state form -----------------------------------------------------------------

Window stateForm(const Scenario& s) { return Window(s, "Update a State", 2, 12); }

TEST(StateForm, RefusesANameAndAbbreviationAlreadyStored) {
  // The second spelling shows that the form's duplicate test ignores case.
  for (const char* name : {"OHIO", "Ohio"}) {
    Scenario s;
    s.addState("OHIO", "OH");
    s.t.ctx.ACTION = 4;
    s.type({Key::Ins});
    s.type(name);
    s.type({Key::Enter});
    s.type("OH");
    s.type({Key::Enter});
    const size_t refused = s.nextWait();
    // Another abbreviation for that name goes through.
    s.type({Key::CtrlHome});
    s.type("OX");
    s.type({Key::Enter});
    EXPECT_FALSE(s.run(SHOW_STATE));
    // The one beep belongs to the refused OH. The same name with OX passes, so name and
    // abbreviation must both match to count as a duplicate.
    EXPECT_EQ(s.beeps(), 1);
    EXPECT_EQ(s.t.ctx.file(FileId::State).records(), 2u);

    s.lookAtWait(refused);
    const Window form = stateForm(s);
    ASSERT_TRUE(form.shown()) << name;
    EXPECT_EQ(form.at(4, 4, 30), "CREATES DUPLICATE ENTRY") << name;
    EXPECT_EQ(s.seen.cursor.row, form.top + 5) << "the abbreviation waits";
  }
}

TEST(StateForm, CtrlEnterInTheNameRunsTheDuplicateTest) {
  Scenario s;
  s.addState("OHIO", "OH");
  // Both states share OH on purpose: changing the name alone is then enough to make a duplicate
  // pair.
  s.addState("OKLAHOMA", "OH");
  s.t.ctx.ACTION = 4;
  // Down and Ctrl-Enter open OKLAHOMA for a change; after Ctrl-Home the typed name replaces the
  // old one whole, leaving no tail of it behind.
  s.type({Key::Down, Key::CtrlEnter, Key::CtrlHome});
  s.type("OHIO");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_STATE));
  const Window form = stateForm(s);
  EXPECT_EQ(form.at(4, 4, 30), "CREATES DUPLICATE ENTRY");
  // The save began in the name, but the cursor ends in the abbreviation, the field at which the
  // duplicate is refused.
  EXPECT_EQ(s.seen.cursor.row, form.top + 5);
  EXPECT_EQ(s.firstFieldsOnFile(FileId::State), (std::vector<std::string>{"OHIO", "OKLAHOMA"}));
}

// The record being changed is not its own duplicate.
TEST(StateForm, SavingAStateUnchangedOrRecasedIsAccepted) {
  for (const char* name : {"OHIO", "Ohio"}) {
    Scenario s;
    s.addState("OHIO", "OH");
    s.t.ctx.ACTION = 4;
    s.type({Key::CtrlEnter, Key::CtrlHome});
    s.type(name);
    s.type({Key::CtrlEnter});
    EXPECT_FALSE(s.run(SHOW_STATE));
    EXPECT_EQ(s.beeps(), 0) << name;
    // The name is stored in the case it was typed in, even though comparisons ignore case.
    EXPECT_EQ(s.firstFieldsOnFile(FileId::State), (std::vector<std::string>{name})) << name;
  }
}

TEST(StateForm, ChangingOnlyTheNameIsAccepted) {
  Scenario s;
  s.addState("OHIO", "OH");
  s.addState("TEXAS", "TX");
  s.t.ctx.ACTION = 4;
  s.type({Key::Down, Key::CtrlEnter, Key::CtrlHome});
  s.type("TEJAS");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_STATE));
  EXPECT_EQ(s.firstFieldsOnFile(FileId::State), (std::vector<std::string>{"OHIO", "TEJAS"}));
}

// The state file's key refuses duplicates even where a form makes no test of its own: a
// bare form over it, with the message line on row 2 and the name below it.
void UNCHECKED_STATE_FORM(ProgramContext& ctx) {
  static const ScreenDef screen = [] {
    ScreenDef d;
    d.rows = 6;
    d.cols = 36;
    d.hue = attr(colour::White, colour::Green);
    d.controls = {stringField(2, 2, Var::message(), 30), stop(2, 33),
                  entry(3, 2, Var::of(STA::STATE), stringPicture(18)),
                  entry(4, 2, Var::of(STA::ABBREV), stringPicture(2)), stop(4, 5), pause(4, 5, "")};
    return d;
  }();
  // writeField 4 is the second stop and confirmField 5 the pause, so an entry added before them in
  // the controls means raising both numbers.
  static const FormDef def{.file = FileId::State, .screen = screen, .writeField = 4, .confirmField = 5,
                           .adding = "Adding to STATE", .changing = "Changing STATE",
                           .deleting = "Deleting from STATE"};
  runUpdateForm(ctx, def);
}

TEST(StateForm, ADuplicateKeyOnWritingKeepsTheFormOpenAtTheFirstField) {
  for (Key save : {Key::Enter, Key::CtrlEnter}) {  // also from a completion pass
    Scenario s;
    s.addState("OHIO", "OH");
    // No list runs before this form, so the test prepares what it needs: a blank record, record
    // number 0, which is none of the stored ones as they count from 1, and request 1 for adding.
    s.t.ctx.file(FileId::State).clearBlank();
    s.t.ctx.file(FileId::State).getByNumber(0);
    s.t.ctx.ACTION = 1;
    s.type("Ohio");
    s.type({Key::Enter});
    s.type("OH");
    s.type({save});
    const size_t refused = s.nextWait();
    s.type({Key::CtrlHome});
    s.type("IOWA");
    s.type({Key::CtrlEnter});
    EXPECT_TRUE(s.run(UNCHECKED_STATE_FORM));
    EXPECT_EQ(s.t.ctx.ACTION, 0);
    EXPECT_EQ(s.firstFieldsOnFile(FileId::State), (std::vector<std::string>{"IOWA", "OHIO"}));
    // A refusal by the file's key is silent, while the state form's own duplicate test beeps.
    EXPECT_EQ(s.beeps(), 0);

    s.lookAtWait(refused);
    const auto [row, col] = s.find("CREATES DUPLICATE KEY");
    ASSERT_NE(row, 0) << "the error on the message line, " << keyName(save);
    EXPECT_EQ(s.seen.cursor.row, row + 1) << "the name waits";
    // A duplicate key is answered inside the form. It must not raise the stop prompt that a failed
    // write such as a full disk brings up.
    EXPECT_EQ(s.find("Program Stop").first, 0);
  }
}

TEST(StateForm, EnterInTheStateListPicksTheRecord) {
  Scenario s;
  s.addState("OHIO", "OH");
  s.addState("TEXAS", "TX");
  s.t.ctx.ACTION = 4;
  s.type({Key::Down, Key::Enter});
  EXPECT_TRUE(s.run(SHOW_STATE));
  EXPECT_EQ(s.t.ctx.ACTION, 0);
  // The picked record stays in the state file's record area, where the caller of the list reads
  // it.
  EXPECT_EQ(s.t.ctx.record(FileId::State).text(STA::ABBREV), "TX");
}

}  // namespace
}  // namespace domira
