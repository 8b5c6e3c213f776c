// The device-error prompt and what each of its choices does to a report run.
#include <gtest/gtest.h>

#include <string>

#include "context/program_end.h"
#include "data/layouts.h"
#include "printing/device_error_prompt.h"
#include "reports/expected_print.h"
#include "reports/printed_reports.h"
#include "reports/report_program.h"

namespace domira::testing {
namespace {

using Call = ScriptedPrinter::Call;

// The empty home inventory goes out in four writes: the leading CR, the header, the
// total line and the footer; the printer is opened twice.
struct EmptyInventory {
  std::string leadingCR, header, total, footer;
};

// Splits the printed bytes into their writes. The hook gets all bytes so far, so each new piece
// starts after the lengths already stored: after pieces of 1 and 40 bytes, the third starts at 41.
EmptyInventory emptyInventoryParts() {
  ReportProgram p;
  std::vector<std::string> writes;
  p.printer.afterWrite = [&](const std::string& bytes) {
    size_t before = 0;
    for (const std::string& w : writes) before += w.size();
    writes.push_back(bytes.substr(before));
  };
  PRNT_INV(p.ctx);
  EXPECT_EQ(writes.size(), 4u);
  // The check above does not end the function, so this makes the four indexes below valid even
  // when the count was wrong.
  writes.resize(4);
  return {writes[0], writes[1], writes[2], writes[3]};
}

std::vector<std::string> promptLines() {
  return {"Error on TEST PRINTER", "Printer off-line", "Action:", "(R)etry  - After correcting error",
          "(A)bort  - End this program!", "(F)ail   - Return error to program", "(I)gnore - Error is not important"};
}

TEST(DeviceErrorPrompt, ShowsTheDeviceTheCauseAndTheFourChoicesOverTheScreenAndGivesItBack) {
  ReportProgram p;
  // Puts coloured text on the screen first, so that giving back a blank screen would not pass.
  p.ctx.screen.put(10, 15, "Make Sure Printer Is On And Paper Is Aligned", attr(colour::White, colour::Red));
  const CellScreen before = p.ctx.screen;
  // Write 1 is the leading CR, so the header is the one that fails.
  p.printer.failCall(Call::Write, 2);
  std::string shown;
  // Replaced at each wait: what remains is the screen at the 'r', after the 'x' was refused.
  p.console.beforeKey = [&] { shown = p.ctx.screen.text(); };
  p.console.type({charKey('x'), charKey('r')});

  PRNT_INV(p.ctx);

  for (const std::string& line : promptLines()) EXPECT_NE(shown.find(line), std::string::npos) << line;
  EXPECT_EQ(p.console.beeps, 1);  // for the 'x'
  EXPECT_EQ(p.ctx.screen, before);
  EXPECT_EQ(p.console.keysLeft(), 0u);
}

TEST(DeviceErrorPrompt, EachChoiceForEachPrinterCall) {
  const EmptyInventory part = emptyInventoryParts();
  const std::string whole = part.leadingCR + part.header + part.total + part.footer;
  struct Case {
    Call call;
    int nth;
    char key;
    std::string printed;
    const char* what;
  };
  // A call's number is one more than the successes of its kind so far, so a retry keeps its number
  // and passes once the fault is used up. With write 3 ignored, the CR and header are out, the
  // total is dropped, and the footer goes out as write 3 in its place. At a close every byte has
  // already been taken, so each choice there gives the whole report. Letters in either case are
  // accepted.
  const Case cases[] = {
      {Call::Open, 2, 'r', whole, "retry of an open"},
      {Call::Open, 2, 'I', part.leadingCR, "an ignored open takes no bytes for the run"},
      {Call::Open, 1, 'i', part.header + part.total + part.footer, "ignoring the leading CR's open"},
      {Call::Open, 2, 'F', part.leadingCR, "fail at the open"},
      {Call::Write, 3, 'R', whole, "retry of a write sends it once"},
      {Call::Write, 3, 'i', part.leadingCR + part.header + part.footer, "an ignored write is left out"},
      {Call::Write, 3, 'f', part.leadingCR + part.header, "fail at a write abandons the rest"},
      {Call::Close, 2, 'r', whole, "retry of the close"},
      {Call::Close, 2, 'f', whole, "fail at the close"},
      {Call::Close, 2, 'i', whole, "ignored close"},
  };
  for (const Case& c : cases) {
    ReportProgram p;
    p.printer.failCall(c.call, c.nth);
    p.answerEveryPromptWith(charKey(static_cast<uint8_t>(c.key)));
    PRNT_INV(p.ctx);
    // One prompt per fault: neither the chosen action nor the rest of the run asks again.
    EXPECT_EQ(p.waitScreens.size(), 1u) << c.what;
    EXPECT_EQ(p.printer.bytes, c.printed) << c.what;
    EXPECT_FALSE(p.printer.isOpen()) << c.what;
  }
}

TEST(DeviceErrorPrompt, AbortEndsTheProgramAndLeavesThePrinterClosed) {
  for (const Call call : {Call::Open, Call::Write, Call::Close}) {
    ReportProgram p;
    // The second call of each kind belongs to the report itself; the first open and write are
    // those of the leading CR.
    p.printer.failCall(call, 2);
    p.answerEveryPromptWith(charKey('A'));
    EXPECT_THROW(PRNT_INV(p.ctx), ProgramQuit);
    EXPECT_FALSE(p.printer.isOpen());
  }
}

TEST(DeviceErrorPrompt, RetryAsksAgainWhileTheFaultLasts) {
  ReportProgram p;
  // Write 2 fails three times in a row. Each 'r' uses up one failure and the fourth attempt
  // succeeds, which gives three waits and a header printed once.
  p.printer.failCall(Call::Write, 2, 3);
  p.answerEveryPromptWith(charKey('r'));
  PRNT_INV(p.ctx);
  const EmptyInventory part = emptyInventoryParts();
  EXPECT_EQ(p.printer.bytes, part.leadingCR + part.header + part.total + part.footer);
  EXPECT_EQ(p.waitScreens.size(), 3u);
}

}  // namespace
}  // namespace domira::testing
