// What the four registers share: F1 in a list shows its help page and the list comes
// back as it was; the memos of the valuables, papers and addresses are kept with their
// records across a restart.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lists/register_fixture.h"
#include "lists/registers.h"

namespace domira {
namespace {

using testing::Scenario;

// One register's row for the help-page test. The file to fill is taken from firstField.file, so a
// row carries no file id of its own, and name serves only to tell in a failure message which
// register was running.
struct RegisterCase {
  const char* name;
  Procedure list;
  FieldRef firstField;  // the field the list is ordered by, filled in for one record
  std::string_view helpTitle;
};

const RegisterCase kRegisters[] = {
    {"SHOW_ITEMS", SHOW_ITEMS, ITM::ITEM, "HOME INVENTORY INFO"},
    {"SHOW_VAL", SHOW_VAL, VAL::VALUABLE, "VALUABLES INFO"},
    {"SHOW_PAPERS", SHOW_PAPERS, PAP::TITLE, "IMPORTANT PAPERS INFO"},
    {"SHOW_ADDRESS", SHOW_ADDRESS, ADD::LAST_NAME, "ADDRESS DATABASE INFO"},
};

TEST(Registers, F1ShowsTheListsHelpPageAndTheListComesBack) {
  for (const RegisterCase& r : kRegisters) {
    SCOPED_TRACE(r.name);
    // Built inside the loop so that each register starts with its own files, keys and waits; the
    // count of four waits below holds only for a fresh scenario.
    Scenario s;
    RecordFile& f = s.t.ctx.file(r.firstField.file);
    // Two records, because Down needs a second row to move to, and because an empty list would
    // open its add form instead of waiting at the bar.
    for (std::string_view value : {"ALPHA", "BRAVO"}) {
      f.clearBlank();
      f.buffer().setText(r.firstField, value);
      f.add();
    }
    // No key here leaves the list, so the run is expected to return false with the list still on
    // the screen.
    s.type({Key::Down, Key::F1, Key::Enter});
    EXPECT_FALSE(s.run(r.list));
    // At the bar on the second row, at the help page's prompt, at the bar again.
    ASSERT_EQ(s.waits.size(), 4u);
    // Waits are numbered from 0 and there is one more than there are keys: 0 is the list as
    // opened, 1 after Down, 2 after F1, 3 after Enter. Number 2 is therefore the help page, and
    // find and seen below look at that screen.
    s.lookAtWait(2);
    EXPECT_NE(s.find(r.helpTitle).first, 0);
    // The offset counts from 0 while screen columns count from 1, so the 24 characters of the
    // prompt start at column 28.
    EXPECT_EQ(s.seen.rowBytes(24).substr(27, 24), "Press Enter To Exit Help");
    // Comparing with wait 1 rather than wait 0 makes the bar's place count: a list that came back
    // with its bar on the first row would fail.
    EXPECT_EQ(s.waits[3], s.waits[1]);
  }
}

// One letter per cell attribute: y yellow on the list's band, w white on the band, . the
// list area (black on light grey), B the bar (light grey on black).
std::string colourRow(const Scenario& s, int row, int band) {
  // Works through the row from column 1 to kScreenCols and compares the whole attribute,
  // foreground and background together. A combination outside the four gives '?', which no
  // expected row contains, so a failure shows the very column that has the wrong colour.
  std::string out;
  for (int col = 1; col <= kScreenCols; ++col) {
    const uint8_t a = s.attrAt(row, col);
    out += a == attr(colour::Yellow, band)                ? 'y'
           : a == attr(colour::White, band)               ? 'w'
           : a == attr(colour::Black, colour::LightGrey)  ? '.'
           : a == attr(colour::LightGrey, colour::Black)  ? 'B'
                                                          : '?';
  }
  return out;
}

// What one list must look like as it opens. Both maps are keyed by screen row, counted from 1, and
// just the rows named in them are compared, so a case may leave a row out, as the addresses do
// with the colours of row 2.
struct ListScreenCase {
  Procedure list;
  FieldRef keyField;
  int band;
  std::map<int, std::string> text;     // rows as shown
  std::map<int, std::string> colours;  // rows as colour letters
};

TEST(Registers, EachListHasItsTitleHeadingsHintsAndColours) {
  // The expected rows hold the differences between the lists as well as what they share. On row 6,
  // where the first record stands, the address bar fills the whole width between the yellow edges,
  // while the other two leave one column of list area free at each end. On row 21 the valuables
  // show the band over most of the width, where the other two show list area.
  const ListScreenCase cases[] = {
      {SHOW_VAL, VAL::VALUABLE, colour::Blue,
       {{2, "║                              Valuables Inventory                             ║"},
        {4, "║   ITEM DESCRIPTION                    LOCATION              DOP      VALUE   ║"},
        {23, "║    Press ↑↓ to Point                                        Insert to Add    ║"},
        {24, "║    Enter to Select              F1 for Help                 Del to Delete    ║"}},
       {{2, "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwywwwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"},
        {4, "yyyywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwyyyy"},
        {6, "yy.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.yy"},
        {21, "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy...................yy"},
        {23, "yyyyywwwwwyyyywwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwyyyyy"},
        {24, "yyyyyyyyyyywwwwwwwwwyyyyyyyyyyyyyyyyywwwwwwwwyyyyyyyyyyyyyyyyyyyyywwwwwwwwwyyyyy"}}},
      {SHOW_PAPERS, PAP::TITLE, colour::Green,
       {{2, "║                           Important Paper Inventory                          ║"},
        {4, "║   ITEM DESCRIPTION                    LOCATION               D/A     VALUE   ║"},
        {23, "║    Press ↑↓ to Point                                        Insert to Add    ║"},
        {24, "║    Enter to Select               F1 for Help                Del to Delete    ║"}},
       {{2, "yyyyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwwwwwwwywwwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyyyy"},
        {6, "yy.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.yy"},
        {21, "yy............................................................................yy"},
        {24, "yyyyyyyyyyywwwwwwwwwyyyyyyyyyyyyyyyyyywwwwwwwwyyyyyyyyyyyyyyyyyyyywwwwwwwwwyyyyy"}}},
      {SHOW_ADDRESS, ADD::LAST_NAME, colour::Magenta,
       {{2, "║                               Address Database                               ║"},
        {4, "║  NAME                           CITY                   STATE     PHONE #     ║"},
        {23, "║    Press ↑↓ to Point            F1 for Help                 Insert to Add    ║"},
        {24, "║    Enter to Select       F10 to Print a Mailing Label       Del to Delete    ║"}},
       {{4, "yyywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwyyyy"},
        {6, "yyBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBByy"},
        {21, "yy............................................................................yy"},
        {23, "yyyyywwwwwyyyywwwwwwwwyyyyyyyyyyyyyyywwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyywwwwwwyyyyy"},
        {24, "yyyyyyyyyyywwwwwwwwwyyyyyyyyyyywwwwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwyyyyy"}}},
  };
  for (const ListScreenCase& c : cases) {
    Scenario s;
    RecordFile& f = s.t.ctx.file(c.keyField.file);
    // One record is enough to keep the add form from opening over the list, and it puts the bar on
    // row 6, where the colour rows expect it.
    f.clearBlank();
    f.buffer().setText(c.keyField, "ALPHA");
    f.add();
    // No keys are typed, so the screen compared below is the list just as it first waits for the
    // keyboard.
    EXPECT_FALSE(s.run(c.list));
    for (const auto& [row, text] : c.text) EXPECT_EQ(s.seen.rowText(row), text) << "row " << row;
    // The band is passed along so that y and w mean the same in each case, whatever the list's own
    // background colour is.
    for (const auto& [row, colours] : c.colours) EXPECT_EQ(colourRow(s, row, c.band), colours) << "row " << row;
  }
}

// The rows of a window as UTF-8 text, found by its title at (2, titleCol) inside it.
std::vector<std::string> windowRows(const Scenario& s, std::string_view title, int titleCol, int rows, int cols) {
  // A title that is not on the screen is found at row 0. The single marker line returned then
  // makes the caller's comparison fail with the missing title in its message, instead of reading
  // cells from a row above the screen.
  const auto [titleRow, col] = s.find(title);
  if (titleRow == 0) return {"(no " + std::string(title) + ")"};
  std::vector<std::string> out;
  // The title stands on the second row of its window, so the window's top border is one row above
  // it.
  for (int row = titleRow - 1; row < titleRow - 1 + rows; ++row) {
    std::string line;
    // The left border is at col - titleCol + 1. With a title found at column 34 and titleCol 19, a
    // window 51 wide runs from column 16 to column 66. Each cell is turned into UTF-8 on its own,
    // so the result can be compared with the box characters as they are written in this source.
    for (int k = col - titleCol + 1; k <= col - titleCol + cols; ++k) line += cp437ToUtf8(s.seen.at(row, k).ch);
    out.push_back(line);
  }
  return out;
}

// What one form must look like for a new record. The positions count from 1 inside the window,
// borders included: in Update Valuables the label VALUABLE is on row 6 and its field begins at
// column 14, just after the colon. A change to a form's layout needs both the drawn rows and these
// numbers changed.
struct FormScreenCase {
  Procedure list;
  std::string_view title;
  int titleCol;
  std::vector<std::string> rows;
  int firstFieldRow, fieldCol, nextFieldRow;  // inside the window
};

TEST(Registers, EachFormShowsItsLabelsAndFieldsForANewRecord) {
  const FormScreenCase cases[] = {
      {SHOW_VAL, "Update Valuables", 19, {
          "╔═════════════════════════════════════════════════╗",
          "║                 Update Valuables                ║",
          "╟─────────────────────────────────────────────────╢",
          "║               Record will be Added              ║",
          "║                                                 ║",
          "║  VALUABLE :                                     ║",
          "║  DOP      :00/00                                ║",
          "║  VALUE    :      0                              ║",
          "║  SERIAL NO:                                     ║",
          "║  INSURED  :     YES NO                          ║",
          "║  LOCATION :                                     ║",
          "║  COMMENTS :                                     ║",
          "║                                                 ║",
          "║                                                 ║",
          "║                Ctrl-Enter to Save               ║",
          "╚═════════════════════════════════════════════════╝"},
       6, 14, 7},
      {SHOW_PAPERS, "Update Papers", 22, {
          "╔════════════════════════════════════════════════════╗",
          "║                    Update Papers                   ║",
          "╟────────────────────────────────────────────────────╢",
          "║                Record will be Added                ║",
          "║                                                    ║",
          "║  TITLE       :                                     ║",
          "║  LOCATION    :                       F1 For List   ║",
          "║  TYPE PAPER  :                       F1 For List   ║",
          "║  VALUE       :      0                              ║",
          "║  DATE ACQUIRE:00/00                                ║",
          "║  PAPER ID    :                                     ║",
          "║  COMMENTS    :                                     ║",
          "║                                                    ║",
          "║                                                    ║",
          "║                 Ctrl-Enter to Save                 ║",
          "╚════════════════════════════════════════════════════╝"},
       6, 17, 7},
      {SHOW_ADDRESS, "Update Addresses", 17, {
          "╔═══════════════════════════════════════════════╗",
          "║               Update Addresses                ║",
          "╟───────────────────────────────────────────────╢",
          "║             Record will be Added              ║",
          "║  FIRST  :                                     ║",
          "║  LAST   :                                     ║",
          "║  SPOUSE :                                     ║",
          "║  STREET :                                     ║",
          "║  CITY   :                                     ║",
          "║  STATE  :   F1 for List     ZIP :00000-0000   ║",
          "║  PHONE  :(000)000-0000                        ║",
          "║  BIRTH DATE :  /  /                           ║",
          "║  NOTES  :                                     ║",
          "║                                               ║",
          "║                                               ║",
          "║               Ctrl-Enter to Save              ║",
          "╚═══════════════════════════════════════════════╝"},
       5, 12, 6},
  };
  for (const FormScreenCase& c : cases) {
    Scenario s;  // the empty list opens the add form at once
    EXPECT_FALSE(s.run(c.list));
    // The width is counted after conversion to CP437, where a border character is one byte; in
    // UTF-8 it takes three, and size() would give three times the width.
    const int cols = static_cast<int>(utf8ToCp437(c.rows[0]).size());
    EXPECT_EQ(windowRows(s, c.title, c.titleCol, static_cast<int>(c.rows.size()), cols), c.rows);
    // Labels yellow on red; the field being edited red on light grey, the others white
    // on red.
    const auto [titleRow, titleAt] = s.find(c.title);
    // The same arithmetic as in windowRows: the window's top left corner on the screen. A position
    // (r, c) inside the window is then at top + r - 1, left + c - 1.
    const int top = titleRow - 1, left = titleAt - c.titleCol + 1;
    // left + 3 is column 4 of the window, where the labels of all three forms begin after the
    // border and two blanks.
    EXPECT_EQ(s.attrAt(top + c.firstFieldRow - 1, left + 3), attr(colour::Yellow, colour::Red));
    // With no keys typed the form still waits in its first field, so that one has the editing
    // colours and the field on the next row does not.
    EXPECT_EQ(s.attrAt(top + c.firstFieldRow - 1, left + c.fieldCol - 1), attr(colour::Red, colour::LightGrey));
    EXPECT_EQ(s.attrAt(top + c.nextFieldRow - 1, left + c.fieldCol - 1), attr(colour::White, colour::Red));
    const auto [hintRow, hintCol] = s.find("Ctrl-Enter to Save");
    EXPECT_EQ(s.attrAt(hintRow, hintCol), attr(colour::Yellow, colour::Black));
  }
}

// One form with a memo. fieldsBeforeTheMemo counts all the fields that come before it, including
// those named in firstFields; a field added to a form ahead of its memo must be added to this
// number, or the text ends up in the wrong field.
struct MemoCase {
  const char* name;
  Procedure list;
  FileId file;
  std::vector<std::string_view> firstFields;  // typed into the form's first fields
  int fieldsBeforeTheMemo;
};

TEST(Registers, AMemoTypedInTheFormIsKeptAcrossARestart) {
  const MemoCase cases[] = {
      {"valuable comments", SHOW_VAL, FileId::Valuable, {"CLOCK"}, 6},
      {"paper comments", SHOW_PAPERS, FileId::Papers, {"DEED"}, 6},
      {"address notes", SHOW_ADDRESS, FileId::Address, {"ANN", "LEE"}, 9},
  };
  for (const MemoCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    // The empty list opens the add form at once.
    for (std::string_view text : c.firstFields) {
      s.type(text);
      s.type({Key::Enter});
    }
    // The remaining fields are passed with Enter and keep what they hold. For the valuable, CLOCK
    // takes the first Enter and this loop five more, six in all; for the address, ANN and LEE take
    // two and the loop seven, which makes nine.
    for (int n = static_cast<int>(c.firstFields.size()); n < c.fieldsBeforeTheMemo; ++n) s.type({Key::Enter});
    s.type("FIRST LINE");
    // Inside the memo Enter goes on to its next line and does not leave the form, so the second
    // text lands on the second line. Ctrl-Enter then saves from within the memo.
    s.type({Key::Enter});
    s.type("SECOND LINE");
    s.type({Key::CtrlEnter});
    EXPECT_FALSE(s.run(c.list));

    // Closing and reopening the files stands in for the restart: what is read after it has to come
    // from the files in the scenario's directory.
    for (const FileDef& def : kFiles) s.t.ctx.file(def.id).close();
    s.t.openFiles();
    // This has to come before memo() is read: after the reopening it is the call that goes through
    // the records, and with exactly one record the buffer then holds that one.
    ASSERT_EQ(s.firstFieldsOnFile(c.file).size(), 1u);
    const std::string memo = s.t.ctx.record(c.file).memo();
    // The memo is kept as three lines of 35 characters filled up with blanks, with no line ends
    // between them: 10 + 25 for the first, 11 + 24 for the second. The rest from 70 on must be
    // exactly 35 blanks, which also fixes the whole length at 105.
    EXPECT_EQ(memo.substr(0, 35), "FIRST LINE" + std::string(25, ' '));
    EXPECT_EQ(memo.substr(35, 35), "SECOND LINE" + std::string(24, ' '));
    EXPECT_EQ(memo.substr(70), std::string(35, ' '));

    // Opened again for a change, the form shows the memo on its three lines.
    s.type({Key::Enter});
    EXPECT_FALSE(s.run(c.list));
    const auto [row, col] = s.find("FIRST LINE");
    ASSERT_NE(row, 0);
    // The second line must begin in the same column as the first, one row down; 11 is the length
    // of its text.
    EXPECT_EQ(s.cells(row + 1, col, 11), "SECOND LINE");
  }
}

TEST(Registers, F10PrintsTheLabelOfTheAddressUnderTheBarAndTheListStays) {
  Scenario s;
  RecordFile& f = s.t.ctx.file(FileId::Address);
  // The list is ordered by last name, so LEE is on the first row and Down brings the bar to MOORE.
  for (auto [first, last] : {std::pair{"ANN", "LEE"}, std::pair{"BOB", "MOORE"}}) {
    f.clearBlank();
    f.buffer().setText(ADD::FIRST_NAME, first);
    f.buffer().setText(ADD::LAST_NAME, last);
    f.add();
  }
  s.type({Key::Down, Key::F10});
  // Taken between the two batches of keys, so it is 2: the number of keys used up when the prompt
  // appears, and with that the number of the wait at the prompt.
  const size_t atThePrompt = s.t.console.keysLeft();
  s.type({Key::F10, Key::Esc});
  EXPECT_FALSE(s.run(SHOW_ADDRESS));

  EXPECT_NE(s.t.printer.bytes.find("MOORE"), std::string::npos);
  // LEE must be missing from the print, which shows that one label was printed, for the record
  // under the bar and not for the first in the file.
  EXPECT_EQ(s.t.printer.bytes.find("LEE"), std::string::npos);
  EXPECT_EQ(s.waits.back(), s.waits[1]);  // the page as it was, bar on the second row
  s.lookAtWait(atThePrompt);
  EXPECT_NE(s.find("Labels are in Printer").first, 0);
}

}  // namespace
}  // namespace domira
