// The address book through SHOW_ADDRESS and GET_ADDRESS: names shown first name first,
// the state's abbreviation from the state list, and the postal code, telephone number
// and birth date through their pictures.
#include <gtest/gtest.h>

#include "lists/register_fixture.h"
#include "lists/registers.h"
#include "registers/record_on_file.h"

namespace domira {
namespace {

using testing::Scenario;

struct Address {
  std::string_view first, last;
  int64_t zip = 0, phone = 0, birthDate = 0;
};

uint32_t addAddress(Scenario& s, const Address& a) {
  RecordFile& f = s.t.ctx.file(FileId::Address);
  f.clearBlank();
  f.buffer().setText(ADD::FIRST_NAME, a.first);
  f.buffer().setText(ADD::LAST_NAME, a.last);
  f.buffer().setText(ADD::CITY, "DAYTON");
  f.buffer().setNumber(ADD::ZIP, a.zip);
  f.buffer().setNumber(ADD::PHONE, a.phone);
  f.buffer().setNumber(ADD::BIRTH_DATE, a.birthDate);
  f.add();
  return f.pointer();
}

RecordBuffer addressOnFile(Scenario& s, uint32_t recordNumber) {
  return testing::recordOnFile(s, FileId::Address, recordNumber);
}

TEST(AddressList, ShowsFirstNameThenLastNameCutToTheColumn) {
  Scenario s;
  addAddress(s, {"ANN", "LEE", 0, 0});
  addAddress(s, {"", "MOORE", 0, 5551234567});
  addAddress(s, {"ABCDEFGHIJKLM", "NOPQRSTUVWXYZABCD"});
  addAddress(s, {"NOBODY", ""});  // a blank last name is not in the key
  EXPECT_FALSE(s.run(SHOW_ADDRESS));

  EXPECT_EQ(s.cells(6, 4, 30), "ANN LEE                       ");
  EXPECT_EQ(s.cells(7, 4, 30), " MOORE                        ");
  EXPECT_EQ(s.cells(8, 4, 31), "ABCDEFGHIJKLM NOPQRSTUVWXYZABC ");
  EXPECT_EQ(s.trimmedCells(9, 3, 76), "");
  EXPECT_EQ(s.cells(6, 35, 22), "DAYTON                ");
  EXPECT_EQ(s.cells(6, 65, 13), "(000)000-0000");
  EXPECT_EQ(s.cells(7, 65, 13), "(555)123-4567");
  EXPECT_EQ(s.attrAt(6, 3), attr(colour::LightGrey, colour::Black));  // the bar is 76 wide from column 3
  EXPECT_EQ(s.attrAt(6, 78), attr(colour::LightGrey, colour::Black));
  EXPECT_EQ(s.cells(2, 33, 16), "Address Database");
  EXPECT_EQ(s.attrAt(1, 1), attr(colour::Yellow, colour::Magenta));
}

// The cells of the address form's field that follows `label` (a label and its field are
// `gap` columns apart).
std::string fieldAfter(const Scenario& s, std::string_view label, int gap, int width) {
  const auto [row, col] = s.find(label);
  return row == 0 ? "(no " + std::string(label) + ")" : s.cells(row, col + gap, width);
}

TEST(AddressForm, ShowsTheZipAndPhoneThroughTheirPatterns) {
  Scenario s;
  addAddress(s, {"ANN", "LEE", 501, 0});
  s.type({Key::Enter});  // open the row for a change
  EXPECT_FALSE(s.run(SHOW_ADDRESS));
  EXPECT_EQ(fieldAfter(s, "ZIP :", 5, 10), "00000-0501");
  EXPECT_EQ(fieldAfter(s, "PHONE  :", 8, 13), "(000)000-0000");
  EXPECT_EQ(fieldAfter(s, "BIRTH DATE :", 12, 8), "  /  /  ");
}

// From the first name of a new address to its birth date.
void typeUpToTheBirthDate(Scenario& s) {
  s.type("ANN");
  s.type({Key::Enter});
  s.type("LEE");
  for (int n = 0; n < 7; ++n) s.type({Key::Enter});  // last name to phone
}

TEST(AddressForm, ABirthDateEnteredIsStoredAsItsDayNumberAndShownAgain) {
  Scenario s;
  typeUpToTheBirthDate(s);  // the empty list opens the add form at once
  s.type("031589");
  s.type({Key::CtrlEnter, Key::Enter});  // save, then open the address again
  EXPECT_FALSE(s.run(SHOW_ADDRESS));
  EXPECT_EQ(addressOnFile(s, 1).number(ADD::BIRTH_DATE), 68743);  // 15 March 1989
  EXPECT_EQ(fieldAfter(s, "BIRTH DATE :", 12, 8), " 3/15/89");
}

TEST(AddressForm, AnImpossibleBirthDateIsRefusedAndTheCursorStays) {
  for (std::string_view date : {"133189", "043189"}) {
    Scenario s;
    typeUpToTheBirthDate(s);
    s.type(date);
    s.type({Key::Enter});
    EXPECT_FALSE(s.run(SHOW_ADDRESS));
    SCOPED_TRACE(date);
    EXPECT_EQ(s.beeps(), 1);
    const auto [row, col] = s.find("BIRTH DATE :");
    EXPECT_EQ(s.seen.cursor.row, row);
    EXPECT_EQ(s.t.ctx.file(FileId::Address).records(), 0u);
  }
}

class AddressStates : public ::testing::Test {
 protected:
  void SetUp() override {
    s.addState("ALABAMA", "AL");
    s.addState("OHIO", "OH");
    s.addState("TEXAS", "TX");
    s.t.ctx.file(FileId::State).clearBlank();  // as after the start: no state read yet
    s.type("ANN");
    s.type({Key::Enter});
    s.type("LEE");
    for (int n = 0; n < 4; ++n) s.type({Key::Enter});  // last name to city: the state field
  }
  std::string stateStored() {
    EXPECT_EQ(s.firstFieldsOnFile(FileId::Address).size(), 1u);
    return s.t.ctx.record(FileId::Address).text(ADD::STATE);
  }
  Scenario s;
};

TEST_F(AddressStates, AChosenStateGivesItsAbbreviationAndTheListReopensOnIt) {
  // The list is in the order of the names, from ALABAMA; OHIO is the second row.
  s.type({Key::F1, Key::Down, Key::Enter});
  const size_t afterTheChoice = s.t.console.keysLeft();
  // Back in the state field, the state buffer still holds OHIO's name: the list opens
  // on it, and Enter takes it again.
  s.type({Key::Up, Key::F1, Key::Enter, Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_ADDRESS));
  EXPECT_EQ(stateStored(), "OH");

  s.lookAtWait(afterTheChoice);
  const auto [row, col] = s.find("STATE  :");
  ASSERT_NE(row, 0);
  EXPECT_EQ(s.cells(row, col + 8, 2), "OH");
  EXPECT_EQ(s.seen.cursor.row, row);  // the cursor is on the postal code
  EXPECT_EQ(s.seen.cursor.col, col + 32);
}

TEST_F(AddressStates, ATypedAbbreviationFindsItsStateOnlyWithTheNameLastRead) {
  // OHIO is chosen, then AL typed over its abbreviation: OHIO and AL do not belong
  // together, so the list opens at the first state from OHIO on, which is OHIO itself.
  s.type({Key::F1, Key::Down, Key::Enter, Key::Up});
  s.type("AL");
  s.type({Key::F1, Key::Enter, Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_ADDRESS));
  EXPECT_EQ(stateStored(), "OH");
}

TEST_F(AddressStates, AnAbbreviationTypedByHandIsSavedAsTyped) {
  s.type("ZZ");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_ADDRESS));
  EXPECT_EQ(stateStored(), "ZZ");
}

}  // namespace
}  // namespace domira
