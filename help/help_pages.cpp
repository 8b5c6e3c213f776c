// The four help pages. They share one layout: a double frame with the program's title,
// a light grey panel holding the "GENERAL HELP" box (the keys of a browse list) and an
// information box about the register, and the exit prompt on the bottom row. A page
// differs from the others only in the data of its HelpPage below.
#include "help/help_pages.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "context/program_context.h"
#include "pc/keys.h"
#include "screens/pause_loop.h"
#include "screens/screen.h"
#include "screens/screen_def.h"

namespace domira {

namespace {

constexpr uint8_t kPageHue = attr(colour::White, colour::Cyan);
constexpr uint8_t kTitleHue = attr(colour::Yellow, colour::Cyan);
constexpr uint8_t kPanelHue = attr(colour::Black, colour::LightGrey);
constexpr uint8_t kBoxHue = attr(colour::Red, colour::LightGrey);  // box lines and key names
constexpr uint8_t kPromptHue = attr(colour::Yellow, colour::Blue);

// The boxes run from column 5 to 76.
constexpr int kBoxLeft = 5;
constexpr int kBoxInside = 70;

// One word or phrase of a general help line; key names stand out in red.
struct HelpWord {
  int col;
  std::string_view text;
  bool key = false;
};
using HelpLine = std::vector<HelpWord>;

struct InfoLine {
  int col;
  std::string_view text;
};

struct HelpPage {
  int titleCol;          // of the program's title on row 2
  int firstGeneralRow;   // the general help lines stand on every other row from here
  bool mailingLabelLine; // the address page adds how to print a label
  std::string_view infoTitle;
  int infoTitleCol;
  std::array<InfoLine, 3> info;  // rows 17, 19 and 21
  int stopCol;                   // the stop field just after the last information text
};

const std::vector<HelpLine>& generalLines() {
  static const std::vector<HelpLine> lines{
      {{25, "USE"}, {29, "↑↓", true}, {32, "TO MOVE ONE ITEM AT A TIME"}},
      {{15, "USE"}, {19, "PAGE-UP", true}, {27, "OR"}, {30, "PAGE-DOWN", true}, {40, "TO SCROLL EACH VIEWABLE PAGE"}},
      {{9, "USE"}, {13, "CTRL-PGUP", true}, {23, "FOR BEGINNING OF FILE AND"}, {49, "CTRL-PGDN", true},
       {59, "FOR END OF FILE"}},
      {{7, "USE"}, {11, "INSERT", true}, {18, "TO ADD ITEMS,"}, {32, "DEL", true}, {36, "TO DELETE ITEMS AND"},
       {56, "ENTER", true}, {62, "TO VIEW ITEMS"}},
  };
  return lines;
}

const HelpLine& mailingLabelLine() {
  static const HelpLine line{{7, "TO"},        {10, "PRINT A MAILING LABEL", true},
                             {32, "USE"},      {36, "↑↓", true},
                             {39, "TO CHOOSE THE"}, {53, "NAME", true},
                             {58, "AND"},      {62, "F10", true},
                             {66, "TO PRINT"}};
  return line;
}

constexpr HelpPage kHomeInventoryPage{
    19, 6, false, "HOME INVENTORY INFO", 32,
    {{{10, "THE HOME INVENTORY SECTION OF DOMIRA IS TO BE USED TO KEEP"},
      {9, "RECORDS ON HOUSEHOLD ITEMS SUCH AS FURNITURE, APPLIANCES, TOOLS"},
      {7, "AND OTHER ITEMS THAT WILL GENERALLY DEPRECIATE OVER A PERIOD OF TIME"}}},
    75};

constexpr HelpPage kValuablesPage{
    20, 6, false, "VALUABLES INFO", 34,
    {{{9, "THE VALUABLES SECTION OF DOMIRA IS TO BE USED TO KEEP RECORDS"},
      {8, "OF YOUR VALUABLES SUCH AS JEWELRY, WATCHES, COLLECTIONS AND OTHER"},
      {6, "ITEMS THAT WILL RETAIN THEIR VALUE OR APPRECIATE OVER A PERIOD OF TIME"}}},
    76};

constexpr HelpPage kPapersPage{
    20, 6, false, "IMPORTANT PAPERS INFO", 31,
    {{{9, "THE IMPORTANT PAPERS SECTION OF DOMIRA IS TO BE USED TO KEEP"},
      {7, "RECORDS ON DOCUMENTS SUCH AS STOCKS, BONDS, CD'S, INSURANCE PAPERS,"},
      {11, "WILLS AND OTHER ITEMS THAT HAVE VALUE NOW OR IN THE FUTURE."}}},
    70};

constexpr HelpPage kAddressPage{
    20, 5, true, "ADDRESS DATABASE INFO", 31,
    {{{12, "THE ADDRESS DATABASE WITHIN DOMIRA IS TO BE USED TO KEEP"},
      {11, "CURRENT ADDRESS AND GENERAL INFORMATION ON FRIENDS, BUSINESS"},
      {24, "ACQUAINTANCES AND FAMILY MEMBERS"}}},
    56};

// A side of a frame: its two edge characters with the inside left as painted.
std::string side(std::string_view edge, int inside) { return std::string(edge) + leave(inside) + std::string(edge); }

// A box top with its title set into the line between two blanks on either side; the
// title itself is a separate text in the panel's colour.
void addBoxTop(std::vector<Control>& controls, int row, std::string_view title, int titleCol) {
  const int titleWidth = static_cast<int>(title.size());
  const int before = titleCol - 2 - (kBoxLeft + 1);
  const int after = kBoxInside - before - 4 - titleWidth;
  controls.push_back(text(row, kBoxLeft, "┌" + times("─", before) + leave(titleWidth + 4) + times("─", after) + "┐",
                          Look{.hue = kBoxHue}));
  controls.push_back(text(row, titleCol, title));
}

void addBox(std::vector<Control>& controls, int top, int bottom, std::string_view title, int titleCol) {
  addBoxTop(controls, top, title, titleCol);
  for (int row = top + 1; row < bottom; ++row) controls.push_back(text(row, kBoxLeft, side("│", kBoxInside), Look{.hue = kBoxHue}));
  controls.push_back(text(bottom, kBoxLeft, "└" + times("─", kBoxInside) + "┘", Look{.hue = kBoxHue}));
}

void addHelpLine(std::vector<Control>& controls, int row, const HelpLine& line) {
  for (const HelpWord& word : line)
    controls.push_back(word.key ? text(row, word.col, word.text, Look{.hue = kBoxHue}) : text(row, word.col, word.text));
}

ScreenDef helpScreen(const HelpPage& page) {
  std::vector<Control> c;
  c.push_back(paint({2, 18, 1, 47}, kTitleHue));
  c.push_back(paint({4, 4, 19, 74}, kPanelHue));
  c.push_back(paint({24, 28, 1, 24}, kPromptHue));
  c.push_back(paint({24, 52, 1, 3}, kTitleHue));

  c.push_back(text(1, 1, "╔" + times("═", 78) + "╗"));
  c.push_back(text(2, 1, side("║", 78)));
  c.push_back(text(2, page.titleCol, "Instructions For Using The DOMIRA Program"));
  c.push_back(text(3, 1, "╟" + times("─", 78) + "╢"));
  for (int row = 4; row <= 24; ++row) c.push_back(text(row, 1, side("║", 78)));
  c.push_back(text(25, 1, "╚" + times("═", 78) + "╝"));

  addBox(c, 4, 14, "GENERAL HELP", 34);
  int row = page.firstGeneralRow;
  for (const HelpLine& line : generalLines()) {
    addHelpLine(c, row, line);
    row += 2;
  }
  if (page.mailingLabelLine) addHelpLine(c, row, mailingLabelLine());

  addBox(c, 15, 22, page.infoTitle, page.infoTitleCol);
  for (size_t n = 0; n < page.info.size(); ++n)
    c.push_back(text(17 + 2 * static_cast<int>(n), page.info[n].col, page.info[n].text));

  c.push_back(stop(21, page.stopCol));                     // field 1
  c.push_back(pause(24, 28, "Press Enter To Exit Help"));  // field 2
  c.push_back(stop(24, 52));                               // field 3
  return ScreenDef{.rows = kScreenRows, .cols = kScreenCols, .hue = kPageHue, .locals = {}, .controls = std::move(c)};
}

void showHelpPage(ProgramContext& ctx, const ScreenDef& def) {
  Screen s(ctx, def);
  s.hideCursor();
  s.display();
  runPauseLoop(ctx, s);
}

}  // namespace

void GET_HELP(ProgramContext& ctx) {
  static const ScreenDef def = helpScreen(kHomeInventoryPage);
  showHelpPage(ctx, def);
}

void GET_HELP1(ProgramContext& ctx) {
  static const ScreenDef def = helpScreen(kValuablesPage);
  showHelpPage(ctx, def);
}

void GET_HELP2(ProgramContext& ctx) {
  static const ScreenDef def = helpScreen(kPapersPage);
  showHelpPage(ctx, def);
}

void GET_HELP3(ProgramContext& ctx) {
  static const ScreenDef def = helpScreen(kAddressPage);
  showHelpPage(ctx, def);
}

}  // namespace domira
