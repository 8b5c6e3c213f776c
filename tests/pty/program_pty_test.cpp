// The real program in a pseudo-terminal: what it draws, and that it gives the terminal
// back on every way out.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pc/word_wrap.h"
#include "pty/pty_harness.h"
#include "screens/screen_services.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using pty::PtyProgram;
using testing::TempDirectory;

bool sawText(const std::vector<std::string>& texts, const std::string& text) {
  // Whole strings are compared, blanks included, which is why callers build the expected row with
  // centred at the screen's width.
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Once the files are open the program waits in the sign-on window, which Esc leaves.
int exitFromSignOn(PtyProgram& p) {
  // Not an exit code the callers expect: they compare with 0, so a sign-on window that did not
  // come fails there, with the screen printed.
  if (!p.waitForText("PRESS ESC TO EXIT")) return -1;
  p.send("\x1b");
  return p.exitCode();
}

TEST(ProgramInATerminal, OpensItsFilesInAnEmptyDirectoryAndGivesTheTerminalBack) {
  TempDirectory dir;
  PtyProgram p(dir.path());
  ASSERT_EQ(exitFromSignOn(p), 0) << p.screenText();
  // The messages replace one another quickly, so a look at the current screen could miss some. The
  // harness keeps the texts one row has shown, and they can be checked even after the program has
  // ended.
  for (const FileDef& def : kFiles)
    EXPECT_TRUE(sawText(p.textsOfWatchedRow(), centred("OPENING FILE: " + std::string(def.diskName), kScreenCols)))
        << def.diskName;
  EXPECT_EQ(p.modesLeftBehind(), "");
  EXPECT_TRUE(p.screenText().find("OPENING FILE") == std::string::npos)
      << "the screen the program drew is gone with the alternate screen";

  for (const FileDef& def : kFiles) {
    const std::filesystem::path data = dir.path() / def.diskName;
    EXPECT_TRUE(std::filesystem::exists(data)) << def.diskName;
    // Each data file has a key file beside it under the same stem, ITEMS.K01 for ITEMS.DAT; a .MEM
    // file is expected just for the definitions with a memo.
    EXPECT_TRUE(std::filesystem::exists(data.parent_path() / (data.stem().string() + ".K01"))) << def.diskName;
    if (def.hasMemo) {
      EXPECT_TRUE(std::filesystem::exists(data.parent_path() / (data.stem().string() + ".MEM"))) << def.diskName;
    }
  }
}

TEST(ProgramInATerminal, KeepsItsFilesInTheDataDirectoryTheCommandLineNames) {
  TempDirectory dir;
  struct Case {
    std::vector<std::string> arguments, environment;
    std::filesystem::path data;
  };
  // The first case gives both a -d directory and DOMIRA_DATA, and the option must win: the
  // directory named "unused" may not even be created. The second has the variable alone. The test
  // makes none of these directories itself, so the program has to.
  const Case cases[] = {
      {{"-d", (dir.path() / "named").string()}, {"DOMIRA_DATA=" + (dir.path() / "unused").string()}, dir.path() / "named"},
      {{}, {"DOMIRA_DATA=" + (dir.path() / "from-env").string()}, dir.path() / "from-env"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    PtyProgram::Options options;
    options.arguments = c.arguments;
    options.environment = c.environment;
    PtyProgram p(dir.path(), options);
    ASSERT_EQ(exitFromSignOn(p), 0) << p.screenText();
    for (const FileDef& def : kFiles) EXPECT_TRUE(std::filesystem::exists(c.data / def.diskName)) << def.diskName;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ITEMS.DAT"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "unused"));
  }
}

TEST(ProgramInATerminal, StopsWithThePromptWhenAFileCannotBeOpened) {
  TempDirectory dir;
  // A directory in the file's place makes the open fail for any user, whereas taking away
  // permissions would not stop root.
  std::filesystem::create_directory(dir.path() / "ITEMS.DAT");  // no file can be opened there
  PtyProgram p(dir.path());
  ASSERT_TRUE(p.waitForText("Program Stop")) << p.screenText();
  EXPECT_TRUE(p.waitForText("'Cannot Open ITEMS.DAT")) << p.screenText();
  EXPECT_TRUE(p.waitForText("Press Esc to quit program, Enter to continue")) << p.screenText();
  // The window's height depends on how the message wraps, so the title is looked for instead of
  // assuming its row. If it is not found, row 1 makes the colour check below fail.
  const int titleRow = [&] {
    for (int r = 1; r <= kScreenRows; ++r)
      if (p.screenRow(r).find("Program Stop") != std::string::npos) return r;
    return 1;
  }();
  EXPECT_EQ(p.cellAttr(titleRow, kScreenCols / 2), attr(colour::White, colour::Red));

  p.send("a");
  EXPECT_TRUE(p.waitUntil([&] { return p.terminal().bells() == 1; })) << "a letter is refused";
  p.send("\r");  // continue: the same prompt comes again
  // Enter tries the file again and brings up the same prompt, so there is no new text to wait for;
  // the test waits for the output to come to rest and then looks.
  p.settle();
  EXPECT_TRUE(p.running());
  EXPECT_NE(p.screenText().find("Program Stop"), std::string::npos);

  p.send("\x1b");
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.modesLeftBehind(), "");
}

TEST(ProgramInATerminal, ShowsTheStopPromptForCtrlC) {
  struct Answer {
    const char* bytes;
    const char* what;
  };
  // Ctrl-Esc has no byte of its own, so terminals report it as a sequence: 27 is the code of Esc
  // and 5 is the modifier, 1 plus 4 for Ctrl. The two protocols put them in a different order, and
  // both must end the program as Esc, Ctrl-Q and Esc followed by q do.
  for (const Answer quit : {Answer{"\x1b", "Esc"}, Answer{"\x11", "Ctrl-Q"}, Answer{"\x1b[27;5u", "kitty Ctrl-Esc"},
                            Answer{"\x1b[27;5;27~", "modifyOtherKeys Ctrl-Esc"}, Answer{"\x1bq", "Esc q"}}) {
    TempDirectory dir;
    PtyProgram p(dir.path());
    ASSERT_TRUE(p.waitForText("PRESS ESC TO EXIT")) << p.screenText();
    p.send("\x03");
    ASSERT_TRUE(p.waitForText("'Ctrl-Break'")) << p.screenText();
    // Ctrl-C is answered twice in each run: first with Enter, to see the program go on, then with
    // the key under test, to see it end.
    p.send("\r");
    EXPECT_TRUE(p.waitUntil([&] { return p.screenText().find("Ctrl-Break") == std::string::npos; }))
        << "Enter goes back to the sign-on window\n" << p.screenText();
    p.send("\x03");
    ASSERT_TRUE(p.waitForText("'Ctrl-Break'")) << p.screenText();
    p.send(quit.bytes);
    EXPECT_EQ(p.exitCode(), 0) << quit.what << "\n" << p.screenText();
    EXPECT_EQ(p.modesLeftBehind(), "") << quit.what;
  }
}

TEST(ProgramInATerminal, WaitsForASmallTerminalToBeMadeLarger) {
  TempDirectory dir;
  // The size is rows, then columns: one row short of the 25 needed.
  PtyProgram p(dir.path(), PtyProgram::Options::ofSize(24, 80));
  ASSERT_TRUE(p.waitForText("too small")) << p.screenText();
  EXPECT_TRUE(p.screenText().find("80 columns and 24 rows") != std::string::npos) << p.screenText();
  p.send("\r\x1b");  // typed into a screen the user cannot see: dropped
  // Time for the program to read both keys while it is still too small. Had it kept them, they
  // would act on the sign-on window after the resize, and the Esc there might end the program
  // early.
  p.settle();
  EXPECT_TRUE(p.running());
  p.resize(25, 80);
  EXPECT_EQ(exitFromSignOn(p), 0) << p.screenText();
  EXPECT_TRUE(sawText(p.textsOfWatchedRow(), centred("OPENING FILE: STATE.DAT", kScreenCols)));
  EXPECT_EQ(p.modesLeftBehind(), "");
}

TEST(ProgramInATerminal, TheTooSmallMessageIsBrokenAtWordsAndCtrlCEndsTheProgram) {
  TempDirectory dir;
  PtyProgram p(dir.path(), PtyProgram::Options::ofSize(12, 30));
  // These words stand near the end of the message, so waiting for them lets the lines before them
  // arrive first.
  ASSERT_TRUE(p.waitForText("Ctrl-C")) << p.screenText();
  const std::string message =
      "The terminal is too small for DOMIRA: it has 30 columns and 12 rows, and DOMIRA needs 80 columns and 25 "
      "rows. Please make it larger, or press Ctrl-C to end DOMIRA.";
  const std::vector<std::string> lines = wrapWords(message, 30);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string row = p.screenRow(static_cast<int>(i) + 1);
    // Screen rows are filled up with blanks, which the wrapped lines lack. On a row of blanks
    // only, the search gives npos, npos + 1 is 0, and the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, lines[i]) << "row " << i + 1;
  }
  // The letter is ignored, and Ctrl-C ends the program at once: the stop prompt of the other tests
  // would not fit in this terminal.
  p.send("x\x03");
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.modesLeftBehind(), "");
}

TEST(ProgramInATerminal, ATerminalThatCannotPlaceTheCursorIsRefusedBeforeAnyFileIsOpened) {
  for (const char* term : {"dumb", ""}) {
    TempDirectory dir;
    PtyProgram::Options options;
    options.term = term;
    PtyProgram p(dir.path(), options);
    // Refusal is an ordinary exit with code 1 and a message, before the terminal's modes are
    // changed and before a data file is made.
    EXPECT_EQ(p.exitCode(), 1) << term;
    EXPECT_NE(p.output().find("domira: the terminal"), std::string::npos) << p.output();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ITEMS.DAT")) << term;
    EXPECT_EQ(p.modesLeftBehind(), "") << term;
  }
}

TEST(ProgramInATerminal, DrawsItsScreenAgainAfterTheTerminalWasTooSmall) {
  TempDirectory dir;
  PtyProgram p(dir.path());
  ASSERT_TRUE(p.waitForText("PRESS ESC TO EXIT")) << p.screenText();
  // The window's last row is there and the start-up's status line below it is gone: the
  // whole first screen has come (the renderer may send row 25 after the window).
  ASSERT_TRUE(p.waitUntil([&] {
    return p.screenRow(21).find("█████") != std::string::npos && p.screenRow(kScreenRows).find("OPENING") == std::string::npos;
  })) << p.screenText();
  // Taken only after the first screen is complete; a half-drawn copy could not match the redrawn
  // one further down.
  const std::string signOn = p.screenText();
  p.resize(20, 60);
  ASSERT_TRUE(p.waitForText("too small")) << p.screenText();
  p.resize(25, 80);
  EXPECT_TRUE(p.waitUntil([&] { return p.screenText() == signOn; })) << p.screenText();
  std::vector<std::string> rowsAt80;
  for (int r = 1; r <= kScreenRows; ++r) rowsAt80.push_back(p.screenRow(r));
  p.resize(30, 100);
  // In 100 columns a row may be longer than the saved one, so rfind at position 0 asks only
  // whether it begins with the old row. Rows count from 1, the vector from 0.
  const auto sameScreen = [&] {
    for (int r = 1; r <= kScreenRows; ++r)
      if (p.screenRow(r).rfind(rowsAt80[r - 1], 0) != 0) return false;
    return true;
  };
  // Right after the resize the old picture may still be there and would satisfy the check, so the
  // redraw is given time first.
  p.settle();
  EXPECT_TRUE(p.waitUntil(sameScreen)) << "in a larger terminal\n" << p.screenText();
  p.send("\x1b");
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.modesLeftBehind(), "");
}

TEST(ProgramInATerminal, GivesTheTerminalBackWhenASignalEndsIt) {
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGXCPU}) {
    TempDirectory dir;
    // The message about the size is a quick sign that the program has the terminal in use, without
    // going through its files.
    PtyProgram p(dir.path(), PtyProgram::Options::ofSize(20, 70));
    ASSERT_TRUE(p.waitForText("too small")) << p.screenText();
    p.signal(signalNumber);
    // The shell's convention for death by a signal: SIGTERM, number 15, gives 143.
    EXPECT_EQ(p.exitCode(), 128 + signalNumber) << "signal " << signalNumber;
    EXPECT_EQ(p.modesLeftBehind(), "") << "signal " << signalNumber;
  }
  // The counter-check: SIGKILL gives the program no chance to clean up, so modes must be found
  // left behind. Without it, the empty results above could also come from a harness that notices
  // nothing.
  TempDirectory dir;
  PtyProgram p(dir.path(), PtyProgram::Options::ofSize(20, 70));
  ASSERT_TRUE(p.waitForText("too small")) << p.screenText();
  p.signal(SIGKILL);
  EXPECT_EQ(p.exitCode(), 128 + SIGKILL);
  EXPECT_NE(p.modesLeftBehind(), "") << "a signal that cannot be caught leaves the terminal as it was in use";
}

// Past the file-size limit a write fails with its cause on the stop prompt; the limit's
// signal does not end the program with the terminal left in use.
TEST(ProgramInATerminal, AFileSizeLimitIsReportedAsItsCause) {
  TempDirectory dir;
  PtyProgram::Options options;
  options.program = "/bin/sh";
  // The limit is set in a shell and inherited through exec, which puts the program in the shell's
  // place, so that the keys, the signals and the exit code are the program's own.
  options.arguments = {"-c", "ulimit -f 1 && exec '" + pty::domiraBinary().string() + "'"};
  PtyProgram p(dir.path(), options);
  ASSERT_TRUE(p.waitForText("FILE SIZE LIMIT REACHED")) << p.screenText();
  p.send("\x1b");
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.modesLeftBehind(), "");
}

// The report fits in the pipe at once, and the program then waits for the slow command
// to end: an Esc typed meanwhile is dropped, and the prompt stays for another copy.
TEST(ProgramInATerminal, EscTypedWhileASlowPrinterCommandWorksDoesNotCloseThePrompt) {
  TempDirectory dir;
  const std::filesystem::path out = dir.path() / "printed";
  PtyProgram::Options options;
  // A leading bar makes the rest a command that gets the report on its input. The sleep comes
  // before cat, so the report waits unread in the pipe for two seconds.
  options.environment = {"DOMIRA_PRINTER=|sleep 2; cat > '" + out.string() + "'"};
  PtyProgram p(dir.path(), options);
  ASSERT_TRUE(p.waitForText("PRESS ENTER TO CONTINUE")) << p.screenText();
  p.send("\r");
  ASSERT_TRUE(p.waitForText("COMPLIMENTS OF:")) << p.screenText();
  p.send("R\r");
  ASSERT_TRUE(p.waitForText("Report Menu")) << p.screenText();
  p.send("\r");  // Print Home Inventory
  ASSERT_TRUE(p.waitForText("Press F10 When Ready to Print")) << p.screenText();
  p.send("\x1b[21~");  // F10
  ASSERT_TRUE(p.waitUntil([&] { return p.screenText().find("Press F10 When Ready") == std::string::npos; }))
      << "printing\n" << p.screenText();
  // Half a second is well inside the command's two, so the Esc below arrives while the program is
  // waiting for it to end.
  p.settle(std::chrono::milliseconds(500));  // the report is in the pipe by now; the command still sleeps
  p.send("\x1b");
  ASSERT_TRUE(p.waitForText("Press F10 When Ready to Print")) << "the prompt waits again\n" << p.screenText();
  // The prompt is back because the command has ended, so the printed file is complete. An Esc that
  // had been kept would close the prompt during this pause.
  p.settle();
  EXPECT_NE(p.screenText().find("Press Escape When Finished"), std::string::npos) << p.screenText();
  EXPECT_NE(p.screenText().find("Press F10 When Ready to Print"), std::string::npos) << p.screenText();
  std::ifstream printed(out);
  std::stringstream text;
  text << printed.rdbuf();
  EXPECT_NE(text.str().find("HOME INVENTORY AS OF"), std::string::npos);
  p.send("\x1b");
  EXPECT_TRUE(p.waitUntil([&] { return p.screenText().find("Press F10 When Ready") == std::string::npos; }))
      << "Esc at the prompt closes it\n" << p.screenText();
}

TEST(ProgramInATerminal, RefusesToRunWithoutATerminal) {
  TempDirectory dir;
  const std::filesystem::path messages = dir.path() / "messages";
  // The program runs inside the directory, where its files would go by default. Input and output
  // are no terminal, and the error stream goes to a file to be read afterwards.
  const std::string command = "cd '" + dir.path().string() + "' && '" + pty::domiraBinary().string() +
                              "' </dev/null >/dev/null 2>'" + messages.string() + "'";
  const int status = std::system(command.c_str());
  // WIFEXITED rules out a crash: the refusal has to be a normal exit with a code other than 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  std::ifstream in(messages);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("must be a terminal"), std::string::npos) << text.str();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ITEMS.DAT")) << "no file is touched";
}

}  // namespace
}  // namespace domira
