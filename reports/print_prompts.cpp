/*
 * Runs the small window shown before a printout. A constant for each prompt pairs its message
 * lines with a report job; runPrompt draws the window from it and hands the pause loop an action
 * that prints the job. The action may run several times, and after a run that made a file the
 * first message line gives way to that file's name.
 */
#include "reports/print_prompts.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "context/program_context.h"
#include "reports/report_jobs.h"
#include "screens/pause_loop.h"
#include "screens/screen.h"

namespace domira {
namespace {

struct MessageLine {
  int row;
  int col;
  std::string_view text;  // empty: no line
};

struct PromptDef {
  MessageLine first;
  MessageLine second;
  // Only bound when the prompts are set up, not read, so it does not matter whether the jobs in
  // the other source file have been initialised yet.
  const ReportJob& report;
};

constexpr std::string_view kPaperAligned = "Make Sure Printer Is On And Paper Is Aligned";
const PromptDef kHomeInventory{{3, 4, kPaperAligned}, {4, 5, ""}, kHomeInventoryJob};
const PromptDef kValuables{{3, 4, kPaperAligned}, {4, 5, ""}, kValuablesJob};
const PromptDef kPapers{{3, 4, kPaperAligned}, {4, 5, ""}, kPapersJob};
const PromptDef kAddressList{{3, 4, kPaperAligned}, {4, 5, ""}, kAddressListJob};
// The double quote after 15/16 is an inch mark.
const PromptDef kMailingLabels{{3, 4, "Make Sure Printer Is On - Labels are Aligned"},
                                   {4, 5, "Use only 3 1/2 by 15/16\" One Across Labels"},
                                   kMailingLabelsJob};
const PromptDef kOneLabel{{3, 5, "Make Sure Printer Is On - Paper Is Aligned"},
                              {4, 5, "And 3 1/2 by 15/16\" Labels are in Printer"},
                              kOneLabelJob};

ScreenDef promptScreen(const PromptDef& prompt) {
  const uint8_t yellowOnRed = attr(colour::Yellow, colour::Red);
  ScreenDef def{.rows = 7, .cols = 50, .hue = attr(colour::White, colour::Red), .locals = {}, .controls = {}};
  auto& c = def.controls;
  c.push_back(text(1, 1, "╔" + times("═", 48) + "╗"));
  for (int row = 2; row <= 6; ++row) c.push_back(text(row, 1, "║" + leave(48) + "║"));
  c.push_back(text(7, 1, "╚" + times("═", 48) + "╝"));
  for (const MessageLine& line : {prompt.first, prompt.second})
    if (!line.text.empty()) c.push_back(text(line.row, line.col, line.text));
  // The bar is painted before its text is written and is exactly as wide: 26 characters from
  // column 14 to 39, with the stop right after at 40.
  c.push_back(paint({6, 14, 1, 26}, yellowOnRed));
  c.push_back(text(6, 14, "Press Escape When Finished"));
  c.push_back(stop(6, 40));  // field 1
  c.push_back(pause(5, 12, "Press F10 When Ready to Print",
                    Look{.hue = attr(colour::Black, colour::LightGrey), .blink = true}));  // field 2
  c.push_back(stop(5, 41));  // field 3
  return def;
}

// After a run that made a file (a PDF printer), the first message line names the file
// in place of the advice about the printer's paper: the whole path when it fits, else
// the file's name, else its end.
void showMadeDocument(Screen& s, const std::string& path) {
  // Columns 3 to 48 of the window, enough to cover each first message: the longest has 44
  // characters, from column 4 to 47.
  constexpr size_t kWidth = 46;
  std::string line = "Made " + path;
  if (line.size() > kWidth) line = "Made " + std::filesystem::path(path).filename().string();
  // "Made ..." takes 8 of the 46 columns, which leaves the last 38 characters of the name, its
  // extension among them.
  if (line.size() > kWidth) line = "Made ..." + line.substr(line.size() - (kWidth - 8));
  for (char& c : line)
    if (c < ' ' || c > '~') c = '?';  // the screen's code page is not the file name's
  // A line of 31 characters gets 7 blanks before it and 8 after. The padding fills all 46 columns,
  // so nothing of an earlier message shows beside it; the cuts above keep the subtraction from
  // going below zero.
  const size_t left = (kWidth - line.size()) / 2;
  s.showText(3, 3, std::string(left, ' ') + line + std::string(kWidth - left - line.size(), ' '));
}

void runPrompt(ProgramContext& ctx, const PromptDef& prompt) {
  const ScreenDef def = promptScreen(prompt);
  Screen s(ctx, def);
  s.hideCursor();
  s.display();
  runPauseLoop(ctx, s, [&] {
    printJob(ctx, prompt.report);
    if (const std::string made = ctx.printer.madeDocument(); !made.empty()) showMadeDocument(s, made);
  });
}

}  // namespace

// Each takes only the context, the signature through which the report menu's table calls its
// prompts.
void GET_READY(ProgramContext& ctx) { runPrompt(ctx, kHomeInventory); }
void GET_READY1(ProgramContext& ctx) { runPrompt(ctx, kValuables); }
void GET_READY2(ProgramContext& ctx) { runPrompt(ctx, kPapers); }
void GET_READY3(ProgramContext& ctx) { runPrompt(ctx, kAddressList); }
void GET_READY4(ProgramContext& ctx) { runPrompt(ctx, kMailingLabels); }
void GET_READY5(ProgramContext& ctx) { runPrompt(ctx, kOneLabel); }

}  // namespace domira
