/*
 * Shows a modal message window over whatever is on the screen and waits for a decision.
 * promptFor() wraps the message and limits its length, the line count fixes the window's height
 * and position, and stopPrompt() draws it and loops on the keyboard. It leaves either by a normal
 * return or by throwing ProgramQuit.
 */
#include "screens/stop_prompt.h"

#include "pc/covered_cells.h"
#include "pc/word_wrap.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "context/program_context.h"
#include "context/program_end.h"

namespace domira {

namespace {

// The window, in its own colours whatever colour the program has set: it must be seen
// over any screen, the bare start-up screen included.
//
//   ╔══════════════════ Program Stop ══════════════════╗   row 1
//   ║                                                   ║   row 2
//   ║          'the message, wrapped by words'          ║   rows 3 .. 2 + n
//   ║                                                   ║
//   ║   Press Esc to quit program, Enter to continue    ║   row 4 + n
//   ║                                                   ║
//   ╚═══════════════════════════════════════════════════╝   row 6 + n
constexpr int kWidth = 60;
constexpr int kTextWidth = kWidth - 4;  // a border and a blank on either side
constexpr int kRowsAroundMessage = 6;
// With this many lines the window is exactly as tall as the screen and top() gives 1.
constexpr int kMostMessageLines = kScreenRows - kRowsAroundMessage;
constexpr uint8_t kWindowHue = attr(colour::White, colour::Red);
constexpr uint8_t kPromptHue = attr(colour::Yellow, colour::Red);
constexpr std::string_view kTitle = "Program Stop";
constexpr std::string_view kPrompt = "Press Esc to quit program, Enter to continue";

// Code page 437 double box.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC',
               kHorizontal = '\xCD', kVertical = '\xBA';

std::string centredIn(std::string_view text, size_t width) {
  // min() keeps the unsigned subtraction from wrapping when the text is too long. The 44-character
  // prompt in 56 columns gets 6 blanks before it; an odd spare blank goes after the text.
  const size_t before = (width - std::min(text.size(), width)) / 2;
  std::string out(before, ' ');
  out.append(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

struct PromptWindow {
  std::vector<std::string> messageLines;
  int rows() const { return static_cast<int>(messageLines.size()) + kRowsAroundMessage; }
  int top() const { return (kScreenRows - rows()) / 2 + 1; }
  static constexpr int left() { return (kScreenCols - kWidth) / 2 + 1; }

  void draw(CellScreen& screen) const {
    const std::string inside(kWidth - 2, ' ');
    const std::string rule(kWidth - 2, kHorizontal);
    std::string title = rule;
    const std::string label = " " + std::string(kTitle) + " ";
    // The label with its blanks is 14 characters in a rule of 58, so it starts at index 22 and
    // leaves 22 line characters on either side.
    title.replace((title.size() - label.size()) / 2, label.size(), label);

    screen.put(top(), left(), kTopLeft + title + kTopRight, kWindowHue);
    // Blanks the whole inside first; the message and prompt are then written over it, so this must
    // come before them.
    for (int r = top() + 1; r < top() + rows() - 1; ++r) screen.put(r, left(), kVertical + inside + kVertical, kWindowHue);
    screen.put(top() + rows() - 1, left(), kBottomLeft + rule + kBottomRight, kWindowHue);
    for (size_t i = 0; i < messageLines.size(); ++i)
      screen.put(top() + 2 + static_cast<int>(i), left() + 2, centredIn(messageLines[i], kTextWidth), kWindowHue);
    // Counted from the bottom, so the prompt keeps its distance from the message: with n lines
    // this is window row n + 4.
    screen.put(top() + rows() - 3, left() + 2, centredIn(kPrompt, kTextWidth), kPromptHue);
    screen.cursor.visible = false;
  }
};

PromptWindow promptFor(std::string_view message) {
  // The quotes are added before wrapping, so they count towards the line width.
  PromptWindow window{wrapWords("'" + std::string(message) + "'", kTextWidth)};
  if (window.messageLines.size() > kMostMessageLines) {
    window.messageLines.resize(kMostMessageLines);
    std::string& last = window.messageLines.back();
    // Cuts to 53 characters to make room for the three dots within 56. The closing quote is lost
    // with the dropped lines.
    last = last.substr(0, kTextWidth - 3) + "...";
  }
  return window;
}

}  // namespace

void stopPrompt(ProgramContext& ctx, std::string_view message) {
  const PromptWindow window = promptFor(message);
  // Must be constructed before draw() changes the cells; its destructor runs on the return as well
  // as on the throw.
  const CoveredCells covered(ctx.screen, window.top(), PromptWindow::left(), window.rows(), kWidth);
  window.draw(ctx.screen);
  for (;;) {
    ctx.console.show(ctx.screen);
    const Key k = ctx.console.readKey();
    // Thrown rather than returned, so it unwinds through every open screen to the program's
    // outermost level.
    if (k == Key::Esc || k == Key::CtrlEsc || k == Key::CtrlQ) throw ProgramQuit();
    if (k == Key::Enter || k == Key::CtrlEnter) return;
    ctx.console.beep();
  }
}

}  // namespace domira
