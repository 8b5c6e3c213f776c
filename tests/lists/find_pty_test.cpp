// The real program in a pseudo-terminal: Ctrl-F, as the terminal sends it (byte 0x06),
// opens the find field of the home inventory list, and Enter there moves the bar.
#include <gtest/gtest.h>

#include <string>

#include "pc/cell_screen.h"
#include "pty/pty_harness.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using pty::PtyProgram;
using testing::TempDirectory;

TEST(FindInATerminal, CtrlFOpensTheFindFieldAndEnterMovesTheBar) {
  TempDirectory dir;
  PtyProgram p(dir.path());
  ASSERT_TRUE(p.waitForText("PRESS ENTER TO CONTINUE")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitForText("COMPLIMENTS OF:")) << p.screenText();
  p.send("\r");
  // The empty list offers an add at once; then one more item with Ins.
  for (const std::string_view item : {"CLOCK", "VASE"}) {
    ASSERT_TRUE(p.waitForText("Update Household Inventory")) << p.screenText();
    p.send("DEN\r");
    p.send(item);
    p.send("\n");  // Ctrl-J, the stand-in for Ctrl-Enter
    ASSERT_TRUE(p.waitUntil([&] { return p.screenRow(6).find(item) != std::string::npos; })) << p.screenText();
    if (item == "CLOCK") p.send("\x1b[2~");  // Ins
  }
  const uint8_t bar = attr(colour::LightGrey, colour::Black);
  p.send("\x06");
  ASSERT_TRUE(p.waitForText(" Find ")) << p.screenText();
  p.send("cl\r");
  EXPECT_TRUE(p.waitUntil([&] {
    return p.screenText().find(" Find ") == std::string::npos && p.screenRow(6).find("CLOCK") != std::string::npos &&
           p.screenRow(7).find("VASE") != std::string::npos && p.cellAttr(6, 4) == bar;
  })) << p.screenText();
}

}  // namespace
}  // namespace domira
