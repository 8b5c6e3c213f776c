// A new user's first steps through the whole program, from an empty directory: the first
// item added together with its room, picked from the room list that starts empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/layouts.h"
#include "shell/startup.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

// Sign-on, main menu's first choice: the inventory is empty, so the item form opens
// at once; F1 in its room field opens the empty room list, which opens the room form.
void toTheRoomForm(TestProgram& p) { p.console.type({Key::Enter, Key::Enter, Key::F1}); }

std::vector<std::string> firstFieldsOf(TestProgram& p, FileId id, FieldRef field) {
  RecordFile& f = p.ctx.file(id);
  std::vector<std::string> out;
  f.setToKeyStart();
  while (!f.eof()) {
    f.next();
    if (f.errorCode() != file_error::None) break;
    std::string v = f.buffer().text(field);
    v.erase(v.find_last_not_of(' ') + 1);
    out.push_back(v);
  }
  return out;
}

// Each key that leaves the room form's only field writes the room.
TEST(FirstUse, ARoomLeftBlankIsPickedAndRefusedByTheItemFormWithABeep) {
  for (const Key leave : {Key::Enter, Key::CtrlEnter, Key::Down}) {
    TestProgram p;
    toTheRoomForm(p);
    p.console.type({leave, Key::Enter});  // the blank room written, then picked
    EXPECT_FALSE(p.run(DOMIRA)) << keyName(leave);  // no KeylessLoop: it waits for keys
    EXPECT_EQ(firstFieldsOf(p, FileId::Rooms, ROM::ROOM), std::vector<std::string>{""}) << keyName(leave);
    EXPECT_EQ(p.console.beeps, 1) << "the item form refuses the blank room; " << keyName(leave);
  }
}

TEST(FirstUse, TheFirstItemIsSavedWithTheRoomAddedFromThePickList) {
  for (const Key leave : {Key::Enter, Key::CtrlEnter, Key::Down}) {
    TestProgram p;
    toTheRoomForm(p);
    p.console.typeText("KITCHEN");
    p.console.type({leave, Key::Enter});  // the room written and picked
    p.console.typeText("TOASTER");
    p.console.type({Key::CtrlEnter});
    EXPECT_FALSE(p.run(DOMIRA)) << keyName(leave);
    EXPECT_EQ(firstFieldsOf(p, FileId::Rooms, ROM::ROOM), std::vector<std::string>{"KITCHEN"}) << keyName(leave);
    EXPECT_EQ(firstFieldsOf(p, FileId::Items, ITM::ROOM), std::vector<std::string>{"KITCHEN"}) << keyName(leave);
    EXPECT_EQ(firstFieldsOf(p, FileId::Items, ITM::ITEM), std::vector<std::string>{"TOASTER"}) << keyName(leave);
    EXPECT_EQ(p.console.beeps, 0) << keyName(leave);
  }
}

}  // namespace
}  // namespace domira::testing
