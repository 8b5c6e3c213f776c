// The real program in a pseudo-terminal: from the sign-on window into the main menu and
// back out, with the terminal given back.
#include <gtest/gtest.h>

#include <string>

#include "pc/cell_screen.h"
#include "pty/pty_harness.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using pty::PtyProgram;
using testing::TempDirectory;

TEST(MainMenuInATerminal, SignOnEnterMenuLetterEscEscEndsWithCode0) {
  TempDirectory dir;
  PtyProgram p(dir.path());
  ASSERT_TRUE(p.waitForText("PRESS ENTER TO CONTINUE")) << p.screenText();
  EXPECT_EQ(p.cellAttr(2, 14), attr(colour::White, colour::Blue));

  p.send("\r");
  ASSERT_TRUE(p.waitForText("COMPLIMENTS OF:")) << p.screenText();
  EXPECT_EQ(p.cellAttr(3, 56), attr(colour::LightGrey, colour::Black)) << "HOME INVENTORY highlighted";
  EXPECT_EQ(p.cellAttr(23, 56), attr(colour::Black, colour::LightGrey));

  p.send("R");
  p.settle();
  EXPECT_EQ(p.cellAttr(23, 56), attr(colour::LightGrey, colour::Black)) << "REPORTS highlighted, not opened";
  EXPECT_EQ(p.cellAttr(3, 56), attr(colour::Black, colour::LightGrey));
  EXPECT_NE(p.screenText().find("COMPLIMENTS OF:"), std::string::npos);

  p.send("\x1b");
  ASSERT_TRUE(p.waitForText("PRESS ESC TO EXIT")) << p.screenText();
  p.settle();
  EXPECT_EQ(p.screenText().find("COMPLIMENTS OF:"), std::string::npos) << "back on the sign-on window";
  EXPECT_TRUE(p.running());

  p.send("\x1b");
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.modesLeftBehind(), "");
}

}  // namespace
}  // namespace domira
