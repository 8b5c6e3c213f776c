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
  const uint8_t item = attr(colour::Black, colour::LightGrey);
  const uint8_t highlighted = attr(colour::LightGrey, colour::Black);
  ASSERT_TRUE(p.waitUntil([&] {
    return p.screenText().find("PRESS ENTER TO CONTINUE") != std::string::npos &&
           p.cellAttr(2, 14) == attr(colour::White, colour::Blue);
  })) << p.screenText();

  p.send("\r");
  // The whole menu may arrive in more than one read: wait for its colours, not a while.
  EXPECT_TRUE(p.waitUntil([&] {
    return p.screenText().find("COMPLIMENTS OF:") != std::string::npos && p.cellAttr(3, 56) == highlighted &&
           p.cellAttr(23, 56) == item;
  })) << "HOME INVENTORY highlighted\n" << p.screenText();

  p.send("R");
  EXPECT_TRUE(p.waitUntil([&] { return p.cellAttr(23, 56) == highlighted && p.cellAttr(3, 56) == item; }))
      << "REPORTS highlighted";
  EXPECT_NE(p.screenText().find("COMPLIMENTS OF:"), std::string::npos) << "and not opened";

  p.send("\x1b");
  EXPECT_TRUE(p.waitUntil([&] {
    const std::string text = p.screenText();
    return text.find("PRESS ESC TO EXIT") != std::string::npos && text.find("COMPLIMENTS OF:") == std::string::npos;
  })) << "back on the sign-on window\n" << p.screenText();
  EXPECT_TRUE(p.running());

  p.send("\x1b");
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.modesLeftBehind(), "");
}

}  // namespace
}  // namespace domira
