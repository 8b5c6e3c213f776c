// The real program in a pseudo-terminal: the home inventory list scrolled by one row at
// either edge shows on the terminal exactly the screen the program drew, though the
// terminal moved the rows itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "lists/register_fixture.h"
#include "lists/registers.h"
#include "pty/pty_harness.h"

namespace domira {
namespace {

using pty::PtyProgram;
namespace keys = pty::keys;
using testing::Scenario;
using testing::TempDirectory;

// The rows of the list (6 to 20) differ from the screen as the program drew it: the first
// difference, or "" when there is none.
std::string firstDifference(const PtyProgram& p, const CellScreen& drawn) {
  for (int row = 6; row <= 20; ++row) {
    if (p.screenRow(row) != drawn.rowText(row)) return "row " + std::to_string(row) + ": " + p.screenRow(row);
    for (int col = 1; col <= kScreenCols; ++col)
      if (p.cellAttr(row, col) != drawn.at(row, col).attr)
        return "row " + std::to_string(row) + " column " + std::to_string(col) + " colour";
  }
  return "";
}

TEST(HomeInventoryInATerminal, ScrollingByOneRowShowsTheScreenTheProgramDrew) {
  static const char* const kRooms[] = {"KITCHEN", "LIVING ROOM", "DEN", "GARAGE"};
  for (const char* term : {"xterm-256color", "linux"}) {
    // The screens the program draws, from the same files without a terminal; the
    // terminal's run gets a copy of the files, as the first run holds the directory.
    TempDirectory dir;
    CellScreen afterDown, afterUp;
    {
      Scenario s;
      for (int n = 1; n <= 40; ++n) {
        char item[16];
        std::snprintf(item, sizeof item, "ITEM %02d", n);
        s.addItem(item, kRooms[n % 4], n * 37);
      }
      s.type({Key::End, Key::Down, Key::Home, Key::Up});
      ASSERT_FALSE(s.run(SHOW_ITEMS));
      afterDown = s.waits.at(2);
      afterUp = s.waits.at(4);
      for (const FileDef& def : kFiles) {
        s.t.ctx.file(def.id).close();
        for (const char* extension : {".DAT", ".K01", ".MEM"}) {
          const std::filesystem::path file = s.t.dir.path() / (std::filesystem::path(def.diskName).stem().string() + extension);
          if (std::filesystem::exists(file)) std::filesystem::copy(file, dir.path() / file.filename());
        }
      }
    }

    PtyProgram::Options options;
    options.term = term;
    PtyProgram p(dir.path(), options);
    ASSERT_TRUE(p.waitForText("PRESS ENTER TO CONTINUE")) << p.screenText();
    p.send(keys::Enter);
    ASSERT_TRUE(p.waitForText("COMPLIMENTS OF:")) << p.screenText();
    p.send(keys::Enter);  // the first item: the home inventory
    ASSERT_TRUE(p.waitForText("ITEM 15")) << p.screenText();
    p.send(keys::End);
    ASSERT_TRUE(p.waitUntil([&] { return p.cellAttr(20, 4) == attr(colour::LightGrey, colour::Black); }))
        << p.screenText();
    const size_t before = p.output().size();
    p.send(keys::Down);
    EXPECT_TRUE(p.waitUntil([&] { return firstDifference(p, afterDown).empty(); }))
        << term << ": " << firstDifference(p, afterDown);
    EXPECT_NE(p.output().find("\x1b[6;19r", before), std::string::npos) << term << ": the rows were moved";
    p.send(keys::Home);
    ASSERT_TRUE(p.waitUntil([&] { return p.cellAttr(6, 4) == attr(colour::LightGrey, colour::Black); }))
        << p.screenText();
    p.send(keys::Up);
    EXPECT_TRUE(p.waitUntil([&] { return firstDifference(p, afterUp).empty(); }))
        << term << ": " << firstDifference(p, afterUp);
  }
}

}  // namespace
}  // namespace domira
