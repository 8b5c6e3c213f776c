// Entry fields, key by key: each case types keys into one field and checks what the
// variable holds when the field is completed, and how many keys were refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/codec.h"
#include "screens/screen.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using testing::TestProgram;

// A window with one entry field on the text local 0 (or the number local 1), between
// two stop fields so that leaving it backwards or forwards ends ACCEPT.
ScreenDef oneFieldScreen(Picture picture, EntryOptions options) {
  // Only a String picture ties the entry to text local 0; any other kind uses number local 1.
  // runCase makes the same split when it picks which local to check.
  const bool isText = picture.kind == PictureKind::String;
  // Both locals exist whatever the picture, so runCase can set the two of them without asking. The
  // fixed corner at 3,3 puts the entry, at 2,2 in the window, on screen row 4, column 4, and the
  // drawing test reads those cells.
  return ScreenDef{.rows = 5,
                   .cols = 40,
                   .hue = attr(colour::White, colour::Red),
                   .fixedRow = 3,
                   .fixedCol = 3,
                   .locals = {textLocal(picture.width), numberLocal()},
                   .controls = {stop(1, 1), entry(2, 2, Var::local(isText ? 0 : 1), picture, options), stop(3, 1)}};
}

// The tables fill this by position, so the order of the members matters. The last one has a
// default, which lets a row leave it out when the field is completed forwards.
struct EntryCase {
  const char* name;
  Picture picture;
  EntryOptions options;
  std::string before;  // text fields: the value on entry
  int64_t number;      // other fields: the value on entry
  // Must include the key that completes the field, as nothing is added to the list later.
  std::vector<Key> keys;
  std::string after;   // text fields: the value when completed
  // Ignored for text fields. Dates are held as day numbers, digit patterns as one number: 12/88 is
  // 1288.
  int64_t numberAfter;
  // An exact count. A refused completion counts like a refused key, so Enter on 31 April adds one.
  int beeps;
  int completed = 2;   // the field ACCEPT ends on (1 when the field was left backwards)
};

// The cast keeps a character of 128 or more from becoming negative where char is signed.
Key ch(char c) { return charKey(static_cast<uint8_t>(c)); }
// A list given as `then` replaces the default Enter: typed("xy", {Key::Up}) is x, y, Up and
// nothing after it.
std::vector<Key> typed(std::string_view s, std::vector<Key> then = {Key::Enter}) {
  std::vector<Key> keys;
  for (char c : s) keys.push_back(ch(c));
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// Each case builds its own program and screen, so beeps and queued keys cannot carry over. The
// checks are EXPECTs, so a failing row does not stop the ones after it, and the trace names the
// row.
void runCase(const EntryCase& c) {
  SCOPED_TRACE(c.name);
  TestProgram p;
  const ScreenDef def = oneFieldScreen(c.picture, c.options);
  Screen s(p.ctx, def);
  s.setLocalText(0, c.before);
  s.setLocalNumber(1, c.number);
  s.display();
  // Goes straight to the entry. Otherwise ACCEPT would first complete the stop field 1, which
  // needs no key.
  s.select(2);
  // The keys are queued beforehand because the single ACCEPT below reads them all.
  for (Key k : c.keys) p.console.type(k);
  s.ACCEPT();
  EXPECT_EQ(s.completedField(), c.completed);
  // A text local comes back padded to the picture's width, so "xyCDEF" is compared with four
  // blanks added. `after` must not be longer than the picture, or the unsigned subtraction wraps.
  if (c.picture.kind == PictureKind::String)
    EXPECT_EQ(s.localText(0), std::string(c.after) + std::string(c.picture.width - c.after.size(), ' '));
  else
    EXPECT_EQ(s.localNumber(1), c.numberAfter);
  EXPECT_EQ(p.console.beeps, c.beeps);
  // Catches a field that completes too early and leaves part of its keys unread.
  EXPECT_EQ(p.console.keysLeft(), 0u);
}

// The rows count on a width of ten: "ABCDEFGHIJ" fills the field, and of ten Rights from the first
// cell nine move and the tenth is refused.
const Picture kText = stringPicture(10);
const EntryOptions kOverwrite{}, kInsert{.insertMode = true}, kLeft{.leftJustify = true};

TEST(EntryField, StringKeys) {
  // In the word case two Ctrl-Rights reach E, and x makes "AB CD xF" with the cursor on F. The
  // first Ctrl-Left then only returns to the start of that word, the second reaches C, and y gives
  // "AB yD xF". In the End case the blank inside "xB D" does not count as the end, so the
  // exclamation mark goes into the fifth cell.
  const EntryCase cases[] = {
      {"typing overwrites", kText, kOverwrite, "ABCDEF", 0, typed("xy"), "xyCDEF", 0, 0},
      {"typing inserts", kText, kInsert, "ABCDEF", 0, typed("xy"), "xyABCDEF", 0, 0},
      {"insert refused when the last position is taken", kText, kInsert, "ABCDEFGHIJ", 0, typed("x"), "ABCDEFGHIJ",
       0, 1},
      {"Ins switches the mode", kText, kOverwrite, "ABC", 0, {Key::Ins, ch('x'), Key::Enter}, "xABC", 0, 0},
      {"grey keys and Shift-Space type", kText, kOverwrite, "ABCD", 0,
       {Key::GreyPlus, Key::GreyMinus, Key::ShiftSpace, Key::Enter}, "+- D", 0, 0},
      {"Left at the start is refused", kText, kOverwrite, "AB", 0, {Key::Left, Key::Enter}, "AB", 0, 1},
      {"Right past the end is refused", kText, kOverwrite, "", 0,
       {Key::End, Key::Right, Key::Right, Key::Right, Key::Right, Key::Right, Key::Right, Key::Right, Key::Right,
        Key::Right, Key::Right, Key::Enter},
       "", 0, 1},
      {"End goes after the last character", kText, kOverwrite, "AB D", 0, typed("x", {Key::Home, Key::End, ch('!'),
                                                                                      Key::Enter}),
       "xB D!", 0, 0},
      {"Backspace removes before the cursor", kText, kOverwrite, "ABCD", 0,
       {Key::Right, Key::Right, Key::Backspace, Key::Enter}, "ACD", 0, 0},
      {"Backspace at the start is refused", kText, kOverwrite, "AB", 0, {Key::Backspace, Key::Enter}, "AB", 0, 1},
      {"Del removes at the cursor", kText, kOverwrite, "ABCD", 0, {Key::Right, Key::Del, Key::Enter}, "ACD", 0, 0},
      {"Ctrl-Right and Ctrl-Left go by words", kText, kOverwrite, "AB CD EF", 0,
       {Key::CtrlRight, Key::CtrlRight, ch('x'), Key::CtrlLeft, Key::CtrlLeft, ch('y'), Key::Enter}, "AB yD xF", 0,
       0},
      {"Tab and Shift-Tab go by eights", kText, kOverwrite, "", 0,
       {Key::Tab, ch('x'), Key::ShiftTab, Key::ShiftTab, ch('y'), Key::Tab, Key::Tab, Key::Enter}, "y       x", 0,
       1},
      {"Ctrl-End blanks from the cursor", kText, kOverwrite, "ABCDEF", 0, {Key::Right, Key::Right, Key::CtrlEnd,
                                                                           Key::Enter},
       "AB", 0, 0},
      {"Ctrl-Home blanks the field", kText, kOverwrite, "ABCDEF", 0, {Key::CtrlHome, Key::Enter}, "", 0, 0},
      {"Ctrl-Backslash switches case and moves on", kText, kOverwrite, "abC", 0,
       {Key::CtrlBackslash, Key::CtrlBackslash, Key::CtrlBackslash, Key::Enter}, "ABc", 0, 0},
      {"Down completes", kText, kOverwrite, "AB", 0, typed("x", {Key::Down}), "xB", 0, 0},
      {"Up discards the changes and goes back", kText, kOverwrite, "AB", 0, typed("xy", {Key::Up}), "AB", 0, 0, 1},
      {"Esc in a changed field restores it and stays", kText, kOverwrite, "AB", 0,
       typed("xy", {Key::Esc, Key::Enter}), "AB", 0, 0},
      {"Esc in an unchanged field goes back", kText, kOverwrite, "AB", 0, {Key::Esc}, "AB", 0, 0, 1},
      {"an unknown key is refused", kText, kOverwrite, "AB", 0, {Key::F5, Key::PgDn, Key::Enter}, "AB", 0, 2},
      {"left-justify drops leading blanks", kText, kLeft, "", 0, {Key::Right, Key::Right, ch('x'), Key::Enter}, "x",
       0, 0},
  };
  for (const EntryCase& c : cases) runCase(c);
}

TEST(EntryField, NumericPatternAndDateKeys) {
  // Value is a plain number, the next two are digit patterns with literals between the digits, and
  // BirthDate edits a day number.
  const Picture value = pictures::Value, month = pictures::MonthYear, zip = pictures::Zip,
                date = pictures::BirthDate;
  const int64_t jan3rd1989 = dayNumber({1989, 1, 3});
  // Editing starts on the first digit: 1 inserted into 234 gives 1234, 9 typed over it gives 934.
  // Typing 05 over 12/88 leaves the digits 0588, held as 588. For 31 April, Home and three Rights
  // reach the fourth digit of 043189, and 0 makes it 043089. The date in 2005 guards the century:
  // only two year digits are on show, so an untouched field must keep its number instead of having
  // it worked out again from them.
  const EntryCase cases[] = {
      {"digits make a value", value, kInsert, "", 0, typed("1500"), "", 1500, 0},
      {"inserted digits go before the old ones", value, kInsert, "", 234, typed("1"), "", 1234, 0},
      {"overwritten digits replace", value, kOverwrite, "", 234, typed("9"), "", 934, 0},
      {"letters are refused", value, kInsert, "", 0, typed("1a2"), "", 12, 1},
      {"no more digits than the picture has", value, kInsert, "", 0, typed("1234567"), "", 123456, 1},
      {"grey plus completes", value, kInsert, "", 0, typed("42", {Key::GreyPlus}), "", 42, 0},
      {"Del is refused in a number", value, kOverwrite, "", 12, {Key::Del, Key::Enter}, "", 12, 1},
      {"Backspace edits a number", value, kOverwrite, "", 123, {Key::End, Key::Backspace, Key::Enter}, "", 12, 0},
      {"Ctrl-Home clears a number", value, kOverwrite, "", 123, {Key::CtrlHome, Key::Enter}, "", 0, 0},
      {"pattern digits skip the literals", month, kOverwrite, "", 0, typed("1288"), "", 1288, 0},
      {"pattern digits from the start", month, kOverwrite, "", 1288, typed("05"), "", 588, 0},
      {"Right moves over the slash", month, kOverwrite, "", 1288, {Key::Right, Key::Right, ch('9'), Key::Enter}, "",
       1298, 0},
      {"nine-digit zip", zip, kOverwrite, "", 0, typed("123456789"), "", 123456789, 0},
      {"a date from its digits", date, kOverwrite, "", 0, typed("010389"), "", jan3rd1989, 0},
      {"month 13 is refused", date, kOverwrite, "", 0, typed("131589", {Key::Enter, Key::CtrlHome, Key::Enter}), "",
       0, 1},
      {"31 April is refused, fixed, then taken", date, kOverwrite, "", 0,
       typed("043189", {Key::Enter, Key::Home, Key::Right, Key::Right, Key::Right, ch('0'), Key::Enter}), "",
       dayNumber({1989, 4, 30}), 1},
      {"an unchanged date keeps its century", date, kOverwrite, "", dayNumber({2005, 6, 1}), {Key::Enter}, "",
       dayNumber({2005, 6, 1}), 0},
      {"Esc restores a changed date", date, kOverwrite, "", jan3rd1989, typed("12", {Key::Esc, Key::Enter}), "",
       jan3rd1989, 0},
  };
  for (const EntryCase& c : cases) runCase(c);
}

// Both keys are alert keys in both rounds, so the only difference is which one is typed over the
// bad date. Ctrl-Enter has to pass the date check, Ctrl-Esc leaves without it.
TEST(EntryField, AnImpossibleDateHoldsCtrlEnterButNotCtrlEsc) {
  const int64_t jan3rd1989 = dayNumber({1989, 1, 3});
  for (Key alert : {Key::CtrlEnter, Key::CtrlEsc}) {
    SCOPED_TRACE(keyName(alert));
    TestProgram p;
    const ScreenDef def = oneFieldScreen(pictures::BirthDate, kOverwrite);
    Screen s(p.ctx, def);
    s.setLocalNumber(1, jan3rd1989);
    s.display();
    s.alert(Key::CtrlEnter);
    s.alert(Key::CtrlEsc);
    s.select(2);
    // Six digits overwrite the whole date, giving month 13.
    for (char d : std::string("131589")) p.console.type(ch(d));
    p.console.type(alert);
    // A refused Ctrl-Enter leaves ACCEPT wanting another key when none is queued, so the call goes
    // through run, which reports false if it did not come back.
    const bool returned = p.run([&](ProgramContext&) { s.ACCEPT(); });
    if (alert == Key::CtrlEsc) {
      EXPECT_TRUE(returned);
      EXPECT_EQ(s.lastKey(), Key::CtrlEsc);
      EXPECT_EQ(p.console.beeps, 0);
    } else {
      EXPECT_FALSE(returned);  // still waiting in the field
      EXPECT_EQ(p.console.beeps, 1);
    }
    // Holds for both keys: the impossible date never reaches the variable.
    EXPECT_EQ(s.localNumber(1), jan3rd1989);
  }
}

TEST(EntryField, DrawnInTheSelectColourWhileEditedAndFormattedWhenLeft) {
  TestProgram p;
  const ScreenDef def = oneFieldScreen(pictures::Value, kInsert);
  Screen s(p.ctx, def);
  s.select(2);
  std::string whileEditing;
  uint8_t attrWhileEditing = 0;
  bool insertShape = false;
  // Runs before each key is read and overwrites what it saw earlier, so the values kept are those
  // just before Enter, with all four digits typed.
  p.console.beforeKey = [&] {
    // Column 4 is index 3 of the row's text, and 7 is the width of the Value picture.
    whileEditing = p.ctx.screen.rowText(4).substr(3, 7);
    attrWhileEditing = p.ctx.screen.at(4, 4).attr;
    insertShape = p.ctx.screen.cursor.insertShape;
  };
  p.console.type({ch('1'), ch('2'), ch('3'), ch('4'), Key::Enter});
  s.ACCEPT();
  EXPECT_EQ(whileEditing, "1234   ");
  // The window's colours swapped. The mask drops white's bright bit, which the background does not
  // take.
  EXPECT_EQ(attrWhileEditing, attr(colour::Red, colour::White & 7));
  EXPECT_TRUE(insertShape);
  // While edited the digits stand at the left without a comma; leaving the field formats them to
  // the right.
  EXPECT_EQ(p.ctx.screen.rowText(4).substr(3, 7), "  1,234");
  EXPECT_EQ(p.ctx.screen.at(4, 4).attr, attr(colour::White, colour::Red));
  EXPECT_EQ(s.localNumber(1), 1234);
}

}  // namespace
}  // namespace domira
