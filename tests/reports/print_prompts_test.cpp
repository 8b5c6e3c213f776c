/*
 * Drives the pause prompts that come before a report, with scripted keys for the user and captured
 * bytes for the paper. The tests build a ReportProgram, supply keys, call a GET_READY prompt and
 * then look at the printed bytes, the beeps, the unread keys and the screens kept at each wait.
 * typeWhenWaiting hands out one key per wait and only when none is queued, so a key typed from a
 * printer hook or by SlowPrinter is read before the next scripted one. Hooks and keys must be in
 * place before the prompt is called, as it returns only after a key that leaves it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "reports/expected_print.h"
#include "reports/print_prompts.h"
#include "reports/printed_reports.h"
#include "reports/report_program.h"

namespace domira::testing {
namespace {

// What one run of the empty home inventory prints, page 1 alone.
std::string emptyInventory() {
  // A fresh program with its own directory and the same fixed clock, so these bytes can be
  // compared with those of another run. PRNT_INV is called directly, with no prompt and no keys.
  ReportProgram p;
  PRNT_INV(p.ctx);
  return p.printer.bytes;
}

bool shows(const std::string& screen, std::string_view text) { return screen.find(text) != std::string::npos; }

TEST(PrintPrompt, F10PrintsACopyEachTimeEachStartingAtPageOne) {
  ReportProgram p;
  p.typeWhenWaiting({Key::F10, Key::F10, Key::Esc});
  GET_READY(p.ctx);
  EXPECT_EQ(p.printer.bytes, emptyInventory() + emptyInventory());
  EXPECT_EQ(countOf(p.printer.bytes, "PAGE   1"), 2);
  EXPECT_EQ(p.waitScreens.size(), 3u);
}

TEST(PrintPrompt, ThePauseTextIsShownOnlyWhileItWaits) {
  ReportProgram p;
  const CellScreen before = p.ctx.screen;
  // What the screen holds and what the user was last shown, at each write.
  std::vector<std::string> printing;
  // Runs in the middle of the report, after each successful write. Both screens are kept because
  // they can differ: text taken off ctx.screen stays in front of the user until the console is
  // told to show it.
  p.printer.afterWrite = [&](const std::string&) {
    printing.push_back(p.ctx.screen.text());
    printing.push_back(p.console.lastShown);
  };
  p.typeWhenWaiting({Key::F10, Key::Esc});
  GET_READY(p.ctx);

  ASSERT_EQ(p.waitScreens.size(), 2u);
  for (const std::string& screen : p.waitScreens) {
    EXPECT_TRUE(shows(screen, "Make Sure Printer Is On And Paper Is Aligned"));
    EXPECT_TRUE(shows(screen, "Press F10 When Ready to Print"));
    EXPECT_TRUE(shows(screen, "Press Escape When Finished"));
  }
  // Without a single write the loop below would check nothing and still pass.
  ASSERT_FALSE(printing.empty());
  for (const std::string& screen : printing) {
    EXPECT_FALSE(shows(screen, "Press F10 When Ready to Print"));
    EXPECT_TRUE(shows(screen, "Make Sure Printer Is On And Paper Is Aligned"));
    EXPECT_TRUE(shows(screen, "Press Escape When Finished"));
  }
  EXPECT_EQ(p.ctx.screen, before);  // the window is gone
}

TEST(PrintPrompt, KeysAtThePrompt) {
  struct Case {
    std::vector<Key> keys;
    int16_t actionAfter;
    int beeps;
    const char* what;
  };
  const Case cases[] = {
      {{Key::Esc}, 2, 0, "Esc leaves, ACTION kept"},
      {{Key::CtrlEsc}, 2, 0, "Ctrl-Esc leaves"},
      {{Key::Enter}, 0, 0, "Enter leaves and resets ACTION"},
      {{Key::CtrlEnter}, 0, 0, "Ctrl-Enter leaves as Enter does"},
      {{charKey('p'), Key::Up, Key::Esc}, 2, 1, "a letter beeps, Up stays"},
  };
  for (const Case& c : cases) {
    ReportProgram p;
    // Starts at a value other than 0, so that an ACTION left alone (2) can be told from one that
    // was reset (0).
    p.ctx.ACTION = 2;
    // All keys can be queued at once here: no case presses F10, so no report writer runs that
    // could take them.
    for (Key k : c.keys) p.console.type(k);
    GET_READY(p.ctx);
    EXPECT_EQ(p.ctx.ACTION, c.actionAfter) << c.what;
    EXPECT_EQ(p.console.beeps, c.beeps) << c.what;
    EXPECT_EQ(p.console.keysLeft(), 0u) << c.what;
    EXPECT_TRUE(p.printer.bytes.empty()) << c.what;
  }
}

TEST(PrintPrompt, CtrlEscWhilePrintingLeavesTheUserAtTheSamePrompt) {
  ReportProgram p;
  p.printer.afterWrite = [&, typed = false](const std::string&) mutable {
    // Types the key after the first write only. At the writer's read it is still queued, so
    // typeWhenWaiting adds nothing and the Esc is saved for the third wait.
    if (!typed) p.console.type(Key::CtrlEsc);
    typed = true;
  };
  p.typeWhenWaiting({Key::F10, Key::Esc});
  GET_READY(p.ctx);
  // The writer's read of the Ctrl-Esc counts as a wait too, without the pause text.
  ASSERT_EQ(p.waitScreens.size(), 3u);
  EXPECT_FALSE(shows(p.waitScreens[1], "Press F10 When Ready to Print"));
  EXPECT_TRUE(shows(p.waitScreens[2], "Press F10 When Ready to Print"));
  EXPECT_EQ(countOf(p.printer.bytes, "HOME INVENTORY AS OF"), 1);
  EXPECT_EQ(p.console.keysLeft(), 0u);
}

// A printer that keeps each run waiting at its close, as a command does while it works
// through what the pipe holds; the user types meanwhile.
struct SlowPrinter : CapturedPrinter {
  HeadlessConsole* console = nullptr;
  Key typedWhileWaiting = Key::None;
  std::optional<PrinterFault> close() override {
    // The key is typed at the start of each close, after the run's bytes were written. Up to three
    // questions then stand for the steps of a wait; the first yes returns the fault, and the base
    // class's close is not reached.
    console->type(typedWhileWaiting);
    for (int step = 0; step < 3; ++step)
      if (waitBrokenOff()) return PrinterFault{"SLOW", "Ctrl-Break: printer command stopped"};
    return CapturedPrinter::close();
  }
};

TEST(PrintPrompt, AKeyTypedWhileThePrinterKeepsTheRunWaitingIsDropped) {
  for (const Key typed : {Key::Esc, Key::Enter, charKey('x'), Key::CtrlEsc}) {
    // The printer must exist before the program that takes it, and being declared first it also
    // outlives it. Its console pointer can be set only afterwards, but before GET_READY, since
    // close() uses it without a check.
    SlowPrinter slow;
    ReportProgram p(&slow);
    slow.console = &p.console;
    slow.typedWhileWaiting = typed;
    p.typeWhenWaiting({Key::F10, Key::Esc});
    GET_READY(p.ctx);
    // Reads by the report writer are kept in waitScreens too, so only the screens with the pause
    // text are counted: one for the F10 and one for the Esc.
    const auto promptWaits = std::count_if(p.waitScreens.begin(), p.waitScreens.end(),
                                           [](const std::string& w) { return shows(w, "Press F10 When Ready"); });
    EXPECT_EQ(promptWaits, 2) << keyName(typed) << " reached the prompt, which did not wait for the Esc";
    // An 'x' that got through to the prompt would beep.
    EXPECT_EQ(p.console.beeps, 0) << keyName(typed);
    EXPECT_EQ(countOf(slow.bytes, "HOME INVENTORY AS OF"), 1) << keyName(typed);
  }
}

TEST(PrintPrompt, CtrlBreakWhileThePrinterKeepsTheRunWaitingIsAPrinterFault) {
  SlowPrinter slow;
  ReportProgram p(&slow);
  slow.console = &p.console;
  slow.typedWhileWaiting = Key::CtrlBreak;
  // The 'f' answers the device-error prompt and the Esc leaves the pause prompt. The 'f' is not
  // typed at the writer's read, because the Ctrl-Break is still queued then.
  p.typeWhenWaiting({Key::F10, charKey('f'), Key::Esc});
  GET_READY(p.ctx);
  // The waits: F10, the writer reading the Ctrl-Break, the prompt's answer, the Esc.
  ASSERT_EQ(p.waitScreens.size(), 4u);
  EXPECT_TRUE(shows(p.waitScreens[2], "Error on SLOW")) << p.waitScreens[2];
  EXPECT_TRUE(shows(p.waitScreens[2], "Ctrl-Break: printer command stopped")) << p.waitScreens[2];
  EXPECT_FALSE(shows(p.waitScreens[2], "Program Stop"));
  EXPECT_EQ(p.console.keysLeft(), 0u);
}

TEST(PrintPrompt, TheLabelPromptsTellOfTheLabelStock) {
  struct Case {
    void (*prompt)(ProgramContext&);
    std::string_view first, second;
  };
  const Case cases[] = {
      {GET_READY4, "Make Sure Printer Is On - Labels are Aligned", "Use only 3 1/2 by 15/16\" One Across Labels"},
      {GET_READY5, "Make Sure Printer Is On - Paper Is Aligned", "And 3 1/2 by 15/16\" Labels are in Printer"},
  };
  for (const Case& c : cases) {
    ReportProgram p;
    p.typeWhenWaiting({Key::F10, Key::Esc});
    c.prompt(p.ctx);
    // Stops here if the prompt never waited, since waitScreens[0] would not exist.
    ASSERT_FALSE(p.waitScreens.empty());
    EXPECT_TRUE(shows(p.waitScreens[0], c.first)) << c.first;
    EXPECT_TRUE(shows(p.waitScreens[0], c.second)) << c.second;
    EXPECT_EQ(p.printer.bytes.find('\f'), std::string::npos);  // labels, not a list
    EXPECT_TRUE(p.printer.bytes.starts_with("\r\r"));
  }
}

}  // namespace
}  // namespace domira::testing
