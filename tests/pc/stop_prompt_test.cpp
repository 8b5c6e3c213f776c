/*
 * Runs the stop prompt in a program whose keys are scripted and whose screen can be read cell by
 * cell. Keys are queued before the prompt starts, because the call does not come back until it has
 * read a key that decides; what it drew is caught by a hook that runs before a key is read. The
 * tests compare the caught rows, colours and cursor, then the way each deciding key ends the call
 * and the screen it leaves.
 */
#include "screens/stop_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "context/program_end.h"
#include "screens/screen.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using testing::TestProgram;

// A screen that is not blank, so that what the window covers can be seen given back.
void fillBehind(CellScreen& screen) {
  // The letter follows from the row, 'b' in row 1 up to 'z' in row 25, so a row given back in the
  // wrong place shows; row 10 is all 'k'.
  for (int r = 1; r <= kScreenRows; ++r)
    screen.put(r, 1, std::string(kScreenCols, static_cast<char>('a' + r % 26)), attr(colour::Black, colour::Cyan));
  screen.cursor = Cursor{.visible = true, .row = 4, .col = 9, .insertShape = false};
}

// Rows first..last of a screen's text.
std::string rows(const CellScreen& screen, int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) out += screen.rowText(r) + "\n";
  return out;
}

// Shows the prompt, answers it with Enter, and returns the screen as it was while waiting.
CellScreen promptAsShown(TestProgram& t, std::string_view message) {
  fillBehind(t.ctx.screen);
  CellScreen shown;
  // The copy is taken while the prompt waits, since the window is gone again once stopPrompt
  // returns. Hook and key must both be in place before the call, which reads the key itself.
  t.console.beforeKey = [&] { shown = t.ctx.screen; };
  t.console.type(Key::Enter);
  stopPrompt(t.ctx, message);
  return shown;
}

TEST(StopPrompt, ShowsTheMessageInSingleQuotesInARedWindow) {
  TestProgram t;
  const CellScreen shown = promptAsShown(t, "Ctrl-Break");
  EXPECT_EQ(rows(shown, 10, 16),
            "kkkkkkkkkk╔══════════════════════ Program Stop ══════════════════════╗kkkkkkkkkk\n"
            "llllllllll║                                                          ║llllllllll\n"
            "mmmmmmmmmm║                       'Ctrl-Break'                       ║mmmmmmmmmm\n"
            "nnnnnnnnnn║                                                          ║nnnnnnnnnn\n"
            "oooooooooo║       Press Esc to quit program, Enter to continue       ║oooooooooo\n"
            "pppppppppp║                                                          ║pppppppppp\n"
            "qqqqqqqqqq╚══════════════════════════════════════════════════════════╝qqqqqqqqqq\n");
  EXPECT_EQ(shown.at(10, 11).attr, attr(colour::White, colour::Red));
  EXPECT_EQ(shown.at(12, 40).attr, attr(colour::White, colour::Red));
  EXPECT_EQ(shown.at(14, 20).attr, attr(colour::Yellow, colour::Red));
  EXPECT_FALSE(shown.cursor.visible);
}

TEST(StopPrompt, WrapsALongMessageInsideTheWindow) {
  TestProgram t;
  std::string nameField = "VALUABLE.DAT";
  // Padded to 64 like a fixed-width field: the first line has to break inside the 52 blanks after
  // the name, and the window grows by one row, to start at row 9.
  nameField.resize(64, ' ');
  const CellScreen shown = promptAsShown(t, "Cannot Open " + nameField + " - Error: ACCESS DENIED");
  EXPECT_EQ(rows(shown, 9, 16),
            "jjjjjjjjjj╔══════════════════════ Program Stop ══════════════════════╗jjjjjjjjjj\n"
            "kkkkkkkkkk║                                                          ║kkkkkkkkkk\n"
            "llllllllll║                'Cannot Open VALUABLE.DAT                 ║llllllllll\n"
            "mmmmmmmmmm║                 - Error: ACCESS DENIED'                  ║mmmmmmmmmm\n"
            "nnnnnnnnnn║                                                          ║nnnnnnnnnn\n"
            "oooooooooo║       Press Esc to quit program, Enter to continue       ║oooooooooo\n"
            "pppppppppp║                                                          ║pppppppppp\n"
            "qqqqqqqqqq╚══════════════════════════════════════════════════════════╝qqqqqqqqqq\n")
      << "the blanks at the break are dropped";

  // With the opening quote the word is 151 characters, and lines hold 56: a quote and 55 W, then
  // 56 W, then 39 W. The 14 characters of "  two  blanks'" still fit behind those 39, so their
  // blanks are not at a break.
  const std::string word(150, 'W');
  const CellScreen cut = promptAsShown(t, word + "  two  blanks");
  std::string messageRows;
  for (int r = 1; r <= kScreenRows; ++r) {
    EXPECT_EQ(cut.rowBytes(r).substr(0, 10), std::string(10, static_cast<char>('a' + r % 26))) << "row " << r;
    EXPECT_EQ(cut.rowBytes(r).substr(70), std::string(10, static_cast<char>('a' + r % 26))) << "row " << r;
    messageRows += cut.rowBytes(r).substr(12, 56);
  }
  EXPECT_NE(messageRows.find("'" + std::string(55, 'W')), std::string::npos) << "a long word is cut at the width";
  EXPECT_NE(messageRows.find("  two  blanks'"), std::string::npos) << "blanks inside a line are kept";

  const CellScreen full = promptAsShown(t, std::string(5000, 'x'));
  // Thirteen bytes are ten letters and the three UTF-8 bytes of the corner. With the border in row
  // 1, row 21 is the last for the message, as four rows follow it down to row 25.
  EXPECT_EQ(full.rowText(1).substr(0, 13), "bbbbbbbbbb╔") << "a message of any length stays on the screen";
  EXPECT_NE(full.rowText(21).find("xxx..."), std::string::npos) << "and says where it was cut";
}

TEST(StopPrompt, EndsTheProgramOnEscCtrlEscAndCtrlQ) {
  for (const Key k : {Key::Esc, Key::CtrlEsc, Key::CtrlQ}) {
    TestProgram t;
    t.console.type(k);
    EXPECT_THROW(stopPrompt(t.ctx, "Cannot Open ITEMS.DAT"), ProgramQuit) << keyName(k);
  }
}

TEST(StopPrompt, ReturnsOnEnterAndCtrlEnterAndGivesBackWhatItCovered) {
  for (const Key k : {Key::Enter, Key::CtrlEnter}) {
    TestProgram t;
    fillBehind(t.ctx.screen);
    const CellScreen before = t.ctx.screen;
    // Two keys that decide nothing come first, so two beeps and three shows are expected, and no
    // key may be left in the queue.
    t.console.type({charKey('x'), Key::F1, k});
    stopPrompt(t.ctx, "Cannot Open ITEMS.DAT");
    EXPECT_EQ(t.ctx.screen, before) << keyName(k);
    EXPECT_EQ(t.console.beeps, 2) << "every other key beeps";
    EXPECT_EQ(t.console.shows, 3) << "the screen is shown before each key";
    EXPECT_EQ(t.console.keysLeft(), 0u);
  }
}

TEST(StopPrompt, ComesUpForCtrlBreakWhereverAKeyIsRead) {
  TestProgram t;
  std::string prompted;
  // Row 12 is gathered before every key, the first time with no prompt up yet, so the text is
  // searched for and not compared.
  t.console.beforeKey = [&] { prompted += t.ctx.screen.rowText(12); };
  t.console.type({Key::CtrlBreak, Key::Enter, charKey('a')});
  EXPECT_EQ(readUserKey(t.ctx), charKey('a'));
  EXPECT_NE(prompted.find("'Ctrl-Break'"), std::string::npos) << prompted;

  t.console.type({Key::CtrlBreak, Key::Esc});
  EXPECT_THROW(readUserKey(t.ctx), ProgramQuit);
}

}  // namespace
}  // namespace domira
