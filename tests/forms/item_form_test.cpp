// The household item form run through GET_ITEM, on its own and from the list: the
// message line, the completion pass and the room check, the delete confirmation, leaving
// without writing, and a write that fails.
#include <gtest/gtest.h>

#include "context/program_end.h"
#include "forms/forms.h"
#include "lists/register_fixture.h"
#include "lists/registers.h"
#include "testing/faulty_file_io.h"

namespace domira {
namespace {

using testing::Scenario;

// The item form's window as seen: window rows and columns from its title.
struct ItemForm {
  const Scenario& s;
  int top = 0, left = 0;
  explicit ItemForm(const Scenario& sc) : s(sc) {
    const auto [row, col] = s.find("Update Household Inventory");
    top = row - 1;
    left = col - 11;
  }
  bool shown() const { return top > 0; }
  std::string at(int row, int col, int width) const { return s.cells(top + row - 1, left + col - 1, width); }
  std::string message() const { return testing::trimmed(at(4, 10, 30)); }
};

void readItem(Scenario& s, uint32_t recordNumber, int16_t request) {
  s.t.ctx.file(FileId::Items).getByNumber(recordNumber);
  s.t.ctx.ACTION = request;
}

TEST(ItemForm, AddsTheRecordFieldByFieldWithTheMessageOfItsRequest) {
  Scenario s;
  s.startItemAdd();
  s.type("  DEN");
  s.type({Key::Enter});
  s.type("CLOCK");
  s.type({Key::F1});  // no list for the item: completes it like Enter
  s.type("120");
  s.type({Key::Enter});
  s.type("M-1");
  s.type({Key::Enter});
  s.type("SN 7");
  s.type({Key::Enter});
  s.type("1288");
  s.type({Key::Enter});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 0);
  ItemForm form(s);
  ASSERT_TRUE(form.shown());
  EXPECT_EQ(form.at(4, 10, 30), "     Record will be Added     ");

  RecordFile& f = s.t.ctx.file(FileId::Items);
  ASSERT_EQ(f.records(), 1u);
  f.getByNumber(1);
  EXPECT_EQ(f.buffer().text(ITM::ROOM), "DEN            ");  // leading blanks dropped
  EXPECT_EQ(testing::trimmed(f.buffer().text(ITM::ITEM)), "CLOCK");
  EXPECT_EQ(f.buffer().number(ITM::VALUE), 120);
  EXPECT_EQ(testing::trimmed(f.buffer().text(ITM::MODEL_NO)), "M-1");
  EXPECT_EQ(testing::trimmed(f.buffer().text(ITM::SER_NO)), "SN 7");
  EXPECT_EQ(f.buffer().number(ITM::DOP), 1288);
}

TEST(ItemForm, ABlankRoomBeepsAndKeepsTheCursorThereUntilARoomIsGiven) {
  Scenario s;
  s.startItemAdd();
  s.type({Key::Down});  // room left blank
  s.type({Key::CtrlEnter});
  const size_t refused = s.nextWait();
  s.type("DEN");
  s.type({Key::CtrlEnter});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 0);
  EXPECT_EQ(s.beeps(), 2);  // once on leaving the room, once on saving
  EXPECT_EQ(s.firstFieldsOnFile(FileId::Items), (std::vector<std::string>{"DEN"}));

  s.lookAtWait(refused);
  EXPECT_EQ(s.seen.cursor.row, ItemForm(s).top + 5);  // the room field waits
}

TEST(ItemForm, CtrlEnterInTheLastFieldOfAChangeSavesAtOnce) {
  Scenario s;
  const uint32_t n = s.addItem("CLOCK", "DEN", 100, 1288);
  readItem(s, n, 2);
  s.type({Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, Key::CtrlHome});
  s.type("0590");
  s.type({Key::CtrlEnter});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 0);
  RecordFile& f = s.t.ctx.file(FileId::Items);
  f.getByNumber(n);
  EXPECT_EQ(f.buffer().number(ITM::DOP), 590);
  EXPECT_EQ(f.buffer().number(ITM::VALUE), 100);
}

TEST(ItemForm, EscGoesBackThroughUnchangedFieldsAndLeavesWithoutWriting) {
  Scenario s;
  const uint32_t n = s.addItem("CLOCK", "DEN", 100);
  readItem(s, n, 2);
  s.type({Key::Enter, Key::Esc});
  const size_t back = s.nextWait();
  s.type({Key::Esc});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 2);

  s.lookAtWait(back);
  EXPECT_EQ(s.seen.cursor.row, ItemForm(s).top + 5);  // back in the room field
}

TEST(ItemForm, UpInTheFirstFieldStaysInTheForm) {
  Scenario s;
  s.startItemAdd();
  s.type({Key::Up});
  s.type("DEN");
  s.type({Key::CtrlEnter});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 0);
}

TEST(ItemForm, CtrlEscLeavesFromAnyFieldWithTheRequestUnchanged) {
  Scenario s;
  s.startItemAdd();
  s.type("DEN");
  s.type({Key::Enter});
  s.type("CLOCK");
  s.type({Key::CtrlEsc});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 1);
  EXPECT_EQ(s.t.ctx.file(FileId::Items).records(), 0u);
}

TEST(ItemForm, ADeletionWaitsAtTheConfirmationForEnter) {
  Scenario s;
  const uint32_t n = s.addItem("CLOCK", "DEN", 100);
  readItem(s, n, 3);
  const size_t first = s.nextWait();
  s.type({charKey('x')});
  const size_t afterLetter = s.nextWait();
  s.type({Key::Up});
  const size_t afterUp = s.nextWait();
  s.type({Key::Enter});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 0);
  EXPECT_EQ(s.t.ctx.file(FileId::Items).records(), 0u);
  EXPECT_EQ(s.beeps(), 1);  // the letter; Up goes back to field 1 and straight on

  for (size_t wait : {first, afterLetter, afterUp}) {
    s.lookAtWait(wait);
    ItemForm form(s);
    EXPECT_EQ(form.message(), "Press Enter to Delete");
    EXPECT_EQ(testing::trimmed(form.at(7, 11, 35)), "CLOCK");  // shown, not visited
    EXPECT_FALSE(s.seen.cursor.visible);
  }
}

TEST(ItemForm, EscAtTheConfirmationKeepsTheRecord) {
  Scenario s;
  const uint32_t n = s.addItem("CLOCK", "DEN", 100);
  readItem(s, n, 3);
  s.type({Key::Esc});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_EQ(s.t.ctx.ACTION, 3);
  EXPECT_EQ(s.t.ctx.file(FileId::Items).records(), 1u);
}

// A full disk: the stop prompt tells what failed; going on leaves the form open with the
// entries and the error on the message line, and a second try writes the record.
TEST(ItemForm, AFailedWriteKeepsTheFormOpenWithTheEntries) {
  FaultyFileIo io;
  Scenario s(&io);
  io.strikeAt(io.changingCalls() + 1, FaultyFileIo::Fault::NoSpace);
  s.startItemAdd();
  s.type("DEN");
  s.type({Key::Enter});
  s.type("CLOCK");
  s.type({Key::CtrlEnter});
  const size_t prompt = s.nextWait();
  s.type({Key::Enter});  // goes on from the stop prompt
  const size_t backInForm = s.nextWait();
  s.type({Key::CtrlEnter});
  EXPECT_TRUE(s.run(GET_ITEM));
  EXPECT_TRUE(io.struck());
  EXPECT_EQ(s.t.ctx.ACTION, 0);
  EXPECT_EQ(s.itemsOnFile(), (std::vector<std::string>{"CLOCK"}));

  s.lookAtWait(prompt);
  EXPECT_NE(s.find("Program Stop").first, 0);
  EXPECT_NE(s.find("'Error: NO SPACE LEFT ON DEVICE - CANNOT WRITE").first, 0);
  EXPECT_NE(s.find("Adding to ITEMS'").first, 0);

  s.lookAtWait(backInForm);
  ItemForm form(s);
  ASSERT_TRUE(form.shown());
  EXPECT_EQ(form.message(), "NO SPACE LEFT ON DEVICE - CANN");  // the cause first, cut after it
  EXPECT_EQ(testing::trimmed(form.at(6, 11, 15)), "DEN");
  EXPECT_EQ(testing::trimmed(form.at(7, 11, 35)), "CLOCK");
  EXPECT_EQ(s.seen.cursor.row, form.top + 5);
}

TEST(ItemForm, QuittingAtTheStopPromptEndsTheProgram) {
  FaultyFileIo io;
  Scenario s(&io);
  io.strikeAt(io.changingCalls() + 1, FaultyFileIo::Fault::NoSpace);
  s.startItemAdd();
  s.type("DEN");
  s.type({Key::CtrlEnter, Key::Esc});
  EXPECT_THROW(s.run(GET_ITEM), ProgramQuit);
}

TEST(ItemForm, OpensBelowOrAboveTheListBarCentredAcross) {
  struct Case {
    int barRow, top;
  };
  for (const Case c : {Case{6, 7}, Case{10, 11}, Case{13, 7}, Case{15, 2}}) {
    Scenario s;
    for (int n = 0; n < 15; ++n) s.addItem(std::string(1, static_cast<char>('A' + n)), "DEN", 100);
    for (int row = 6; row < c.barRow; ++row) s.type({Key::Down});
    s.type({Key::Enter});
    EXPECT_FALSE(s.run(SHOW_ITEMS));
    ItemForm form(s);
    EXPECT_EQ(form.top, c.top) << "bar on row " << c.barRow;
    EXPECT_EQ(form.left, 17);
    EXPECT_EQ(form.message(), "Record will be Changed");
  }
}

}  // namespace
}  // namespace domira
