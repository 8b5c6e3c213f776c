/*
 * Draws a printer fault over the current screen, waits for one of four letters and turns it into
 * the report writer's next step. The wait loop beeps at keys that are no answer, so it ends only
 * on a real choice. Three choices are returned; Abort leaves as an exception, which unwinds the
 * report run and so closes the printer.
 */
#include "printing/device_error_prompt.h"

#include "pc/covered_cells.h"

#include <string>
#include <vector>

#include "context/program_context.h"
#include "context/program_end.h"
#include "screens/screen.h"

namespace domira {
namespace {

// The window, centred on the screen, white on blue so that it stands out from the red
// print prompt it usually covers.
constexpr int kTop = 8;
constexpr int kLeft = 14;
constexpr int kRows = 10;
constexpr int kCols = 54;
constexpr int kTextCol = kLeft + 2;
constexpr int kTextWidth = kCols - 4;
constexpr uint8_t kHue = attr(colour::White, colour::Blue);

struct Line {
  // Row 1 is the top border, so row 5 lands on screen row 8 + 5 - 1 = 12.
  int row;  // within the window, from 1
  std::string_view text;
};
constexpr Line kActionLines[] = {
    {5, "Action:"},
    {6, "(R)etry  - After correcting error"},
    {7, "(A)bort  - End this program!"},
    {8, "(F)ail   - Return error to program"},
    {9, "(I)gnore - Error is not important"},
};

enum class Answer { None, Retry, Abort, Fail, Ignore };

Answer answerOf(Key k) {
  if (!isCharKey(k)) return Answer::None;
  switch (keyChar(k)) {
    case 'R': case 'r': return Answer::Retry;
    case 'A': case 'a': return Answer::Abort;
    case 'F': case 'f': return Answer::Fail;
    case 'I': case 'i': return Answer::Ignore;
    default: return Answer::None;
  }
}

// Pads or cuts to 50 characters, so a long device name or command cannot overwrite the right
// border; after "Error on " 41 are left for the device.
std::string fitted(std::string text) {
  text.resize(kTextWidth, ' ');
  return text;
}

void drawWindow(CellScreen& screen, const PrinterFault& fault) {
  screen.fill({kTop, kLeft, kRows, kCols}, Cell{' ', kHue});
  const std::string across(kCols - 2, '\xCD');
  screen.put(kTop, kLeft, "\xC9" + across + "\xBB", kHue);
  screen.put(kTop + kRows - 1, kLeft, "\xC8" + across + "\xBC", kHue);
  for (int r = 1; r < kRows - 1; ++r) {
    screen.put(kTop + r, kLeft, "\xBA", kHue);
    screen.put(kTop + r, kLeft + kCols - 1, "\xBA", kHue);
  }
  screen.put(kTop + 1, kTextCol, fitted("Error on " + fault.device), kHue);
  screen.put(kTop + 2, kTextCol, fitted(fault.cause), kHue);
  for (const Line& line : kActionLines) screen.put(kTop + line.row - 1, kTextCol, line.text, kHue);
  screen.cursor.visible = false;
}

}  // namespace

DeviceErrorChoice deviceErrorPrompt(ProgramContext& ctx, const PrinterFault& fault) {
  Answer answer = Answer::None;
  {
    // The inner scope ends before the show below, so the screen goes out with the covered cells
    // back, even when Abort then throws.
    const CoveredCells covered(ctx.screen, kTop, kLeft, kRows, kCols);
    drawWindow(ctx.screen, fault);
    while (answer == Answer::None) {
      answer = answerOf(readUserKey(ctx));
      if (answer == Answer::None) beep(ctx);
    }
  }
  ctx.console.show(ctx.screen);
  switch (answer) {
    case Answer::Abort: throw ProgramQuit();
    case Answer::Fail: return DeviceErrorChoice::Fail;
    case Answer::Ignore: return DeviceErrorChoice::Ignore;
    // Only Retry gets here, as the loop never ends on None.
    default: return DeviceErrorChoice::Retry;
  }
}

}  // namespace domira
