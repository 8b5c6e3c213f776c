// Which terminal types are refused before the program starts: those that cannot place
// the cursor, as the terminal database tells.
#include "pc/terminal_type.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/test_context.h"

namespace domira {
namespace {

TEST(TerminalType, TerminalsThatCannotPlaceTheCursorAreRefusedWithTheReason) {
  struct Case {
    const char* term;
    const char* reason;  // nullptr: accepted
  };
  const Case cases[] = {
      {"", "the terminal type is not set (TERM)"},
      {"dumb", "(TERM=dumb) cannot show a screen"},
      {"xterm-256color", nullptr},
      {"linux", nullptr},
      {"no-such-terminal-anywhere", nullptr},  // unknown to the database: taken to speak ANSI
  };
  for (const Case& c : cases) {
    // The result holds a reason when the terminal is refused and no value when it is accepted, so
    // an accepted type must leave it empty.
    const auto why = whyTerminalCannotShowTheScreen(c.term);
    if (!c.reason) {
      EXPECT_FALSE(why) << c.term << ": " << why.value_or("");
      continue;
    }
    ASSERT_TRUE(why) << c.term;
    EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
    EXPECT_NE(why->find("needs a terminal that can place the cursor"), std::string::npos) << *why;
  }
}

// Terminal descriptions of our own, compiled into a database of the test's own.
TEST(TerminalType, ADescriptionWithoutCursorAddressingOrOfAPrintingTerminalIsRefused) {
  testing::TempDirectory dir;
  const auto source = dir.path() / "terminals.src";
  // The stream is a temporary, closed at the end of this statement, so tic finds the whole source
  // on disk. The second entry lacks cup as well as having hc, yet its message must speak of a
  // printing terminal.
  std::ofstream(source) << "domira-nocup|no cursor addressing,\n\tcols#80, lines#25, clear=\\E[H\\E[2J,\n"
                           "domira-paper|a printing terminal,\n\thc, cols#80,\n"
                           "domira-good|cursor addressing,\n\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH,\n";
  const std::string compile = "tic -o '" + dir.path().string() + "' '" + source.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  const char* saved = std::getenv("TERMINFO");
  // Copied now, because the setenv below may make the text behind getenv's pointer invalid;
  // afterwards the pointer serves only to tell whether the variable was set.
  const std::string previous = saved ? saved : "";
  setenv("TERMINFO", dir.path().c_str(), 1);
  const auto noCup = whyTerminalCannotShowTheScreen("domira-nocup");
  const auto paper = whyTerminalCannotShowTheScreen("domira-paper");
  const auto good = whyTerminalCannotShowTheScreen("domira-good");
  // Restored before the checks: a failing ASSERT leaves the test at once, and later tests in this
  // process would then look up terminals in a deleted directory. A variable that was unset is
  // unset again, not left empty.
  if (saved) setenv("TERMINFO", previous.c_str(), 1); else unsetenv("TERMINFO");
  ASSERT_TRUE(noCup);
  EXPECT_NE(noCup->find("(TERM=domira-nocup) cannot place the cursor"), std::string::npos) << *noCup;
  ASSERT_TRUE(paper);
  EXPECT_NE(paper->find("is a printing terminal"), std::string::npos) << *paper;
  EXPECT_FALSE(good) << good.value_or("");
}

}  // namespace
}  // namespace domira
