// What the four registers share: F1 in a list shows its help page and the list comes
// back as it was; the memos of the valuables, papers and addresses are kept with their
// records across a restart.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lists/register_fixture.h"
#include "lists/registers.h"

namespace domira {
namespace {

using testing::Scenario;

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
    Scenario s;
    RecordFile& f = s.t.ctx.file(r.firstField.file);
    for (std::string_view value : {"ALPHA", "BRAVO"}) {
      f.clearBlank();
      f.buffer().setText(r.firstField, value);
      f.add();
    }
    s.type({Key::Down, Key::F1, Key::Enter});
    EXPECT_FALSE(s.run(r.list));
    // At the bar on the second row, at the help page's prompt, at the bar again.
    ASSERT_EQ(s.waits.size(), 4u);
    s.lookAtWait(2);
    EXPECT_NE(s.find(r.helpTitle).first, 0);
    EXPECT_EQ(s.seen.rowBytes(24).substr(27, 24), "Press Enter To Exit Help");
    EXPECT_EQ(s.waits[3], s.waits[1]);
  }
}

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
    for (int n = static_cast<int>(c.firstFields.size()); n < c.fieldsBeforeTheMemo; ++n) s.type({Key::Enter});
    s.type("FIRST LINE");
    s.type({Key::Enter});
    s.type("SECOND LINE");
    s.type({Key::CtrlEnter});
    EXPECT_FALSE(s.run(c.list));

    for (const FileDef& def : kFiles) s.t.ctx.file(def.id).close();
    s.t.openFiles();
    ASSERT_EQ(s.firstFieldsOnFile(c.file).size(), 1u);
    const std::string memo = s.t.ctx.record(c.file).memo();
    EXPECT_EQ(memo.substr(0, 35), "FIRST LINE" + std::string(25, ' '));
    EXPECT_EQ(memo.substr(35, 35), "SECOND LINE" + std::string(24, ' '));
    EXPECT_EQ(memo.substr(70), std::string(35, ' '));

    // Opened again for a change, the form shows the memo on its three lines.
    s.type({Key::Enter});
    EXPECT_FALSE(s.run(c.list));
    const auto [row, col] = s.find("FIRST LINE");
    ASSERT_NE(row, 0);
    EXPECT_EQ(s.cells(row + 1, col, 11), "SECOND LINE");
  }
}

TEST(Registers, F10PrintsTheLabelOfTheAddressUnderTheBarAndTheListStays) {
  Scenario s;
  RecordFile& f = s.t.ctx.file(FileId::Address);
  for (auto [first, last] : {std::pair{"ANN", "LEE"}, std::pair{"BOB", "MOORE"}}) {
    f.clearBlank();
    f.buffer().setText(ADD::FIRST_NAME, first);
    f.buffer().setText(ADD::LAST_NAME, last);
    f.add();
  }
  s.type({Key::Down, Key::F10});
  const size_t atThePrompt = s.t.console.keysLeft();
  s.type({Key::F10, Key::Esc});
  EXPECT_FALSE(s.run(SHOW_ADDRESS));

  EXPECT_NE(s.t.printer.bytes.find("MOORE"), std::string::npos);
  EXPECT_EQ(s.t.printer.bytes.find("LEE"), std::string::npos);
  EXPECT_EQ(s.waits.back(), s.waits[1]);  // the page as it was, bar on the second row
  s.lookAtWait(atThePrompt);
  EXPECT_NE(s.find("Labels are in Printer").first, 0);
}

}  // namespace
}  // namespace domira
