// The real program in a pseudo-terminal: a valuable with a comment, added through the
// keyboard, is in the list and its form after the program is started again.
#include <gtest/gtest.h>

#include <string>

#include "pty/pty_harness.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using pty::PtyProgram;
namespace keys = pty::keys;
using testing::TempDirectory;

// From the sign-on window to the valuables register.
void openValuables(PtyProgram& p) {
  ASSERT_TRUE(p.waitForText("PRESS ENTER TO CONTINUE")) << p.screenText();
  p.send(keys::Enter);
  ASSERT_TRUE(p.waitForText("COMPLIMENTS OF:")) << p.screenText();
  p.send(keys::Down);
  p.send(keys::Enter);
}

bool shows(const PtyProgram& p, std::string_view text) { return p.screenText().find(text) != std::string::npos; }

// Esc by Esc back out of the valuables list, the main menu and the sign-on window, each
// Esc sent once the one before has shown its effect.
void leaveTheProgram(PtyProgram& p) {
  p.send(keys::Esc);
  ASSERT_TRUE(p.waitForText("COMPLIMENTS OF:")) << p.screenText();
  p.send(keys::Esc);
  ASSERT_TRUE(p.waitUntil([&] { return !shows(p, "COMPLIMENTS OF:"); })) << p.screenText();
  p.send(keys::Esc);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.modesLeftBehind(), "");
}

TEST(ValuablesInATerminal, AValuableWithACommentIsThereAfterARestart) {
  TempDirectory dir;
  {
    PtyProgram p(dir.path());
    openValuables(p);
    ASSERT_TRUE(p.waitForText("Update Valuables")) << p.screenText();  // an empty list offers an add
    p.send("PIANO");
    for (int field = 2; field <= 7; ++field) p.send(keys::Enter);
    p.send("ROSEWOOD, TUNED IN MAY");
    p.send(keys::CtrlEnter);
    ASSERT_TRUE(p.waitUntil([&] { return p.screenRow(6).find("PIANO") != std::string::npos; })) << p.screenText();
    leaveTheProgram(p);
  }
  {
    PtyProgram p(dir.path());
    openValuables(p);
    ASSERT_TRUE(p.waitUntil([&] { return p.screenRow(6).find("PIANO") != std::string::npos; })) << p.screenText();
    p.send(keys::Enter);
    ASSERT_TRUE(p.waitForText("ROSEWOOD, TUNED IN MAY")) << p.screenText();
    EXPECT_TRUE(shows(p, "Record will be Changed"));
    p.send(keys::Esc);  // leaves the unchanged form
    ASSERT_TRUE(p.waitUntil([&] { return !shows(p, "Update Valuables"); })) << p.screenText();
    leaveTheProgram(p);
  }
}

}  // namespace
}  // namespace domira
