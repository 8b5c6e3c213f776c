/*
 * Declares the main menu as a screen table and runs it. The table is built once from paint areas,
 * texts and the button list; that same list supplies the frames, the menu items and the procedures
 * to call, so one entry describes a button completely. Four display slots are filled from the
 * context through a callback given to the menu loop.
 */
#include "shell/main_menu.h"

#include <string>

#include "context/program_context.h"
#include "lists/registers.h"
#include "reports/report_menu.h"
#include "screens/menu_loop.h"
#include "screens/field_text.h"
#include "screens/screen.h"
#include "screens/screen_services.h"

namespace domira {

namespace {

// The screen's locals: the menu's selection and the four display slots.
enum Local { kSelection, kIdentification, kFirstName, kSecondName, kTelephone };

constexpr uint8_t kWhiteOnBlue = attr(colour::White, colour::Blue);
constexpr uint8_t kWhiteOnRed = attr(colour::White, colour::Red);
constexpr uint8_t kWhiteOnGreen = attr(colour::White, colour::Green);
constexpr uint8_t kYellowOnGreen = attr(colour::Yellow, colour::Green);
constexpr uint8_t kShadow = attr(colour::DarkGrey, colour::LightGrey);

struct Button {
  int row;
  int background;
  const char* item;
  void (*procedure)(ProgramContext&);
};

// The order is the menu's item numbering: item 1 calls the first procedure. Each item text is 16
// characters, one blank short of the frame's 18 on either side. Rows are 5 apart: three for the
// frame, one for the shadow, one free. The last shadow falls on row 25, the bottom of the screen.
constexpr Button kButtons[] = {
    {2, colour::Cyan, " HOME INVENTORY ", SHOW_ITEMS},
    {7, colour::Blue, "   VALUABLES    ", SHOW_VAL},
    {12, colour::Green, "IMPORTANT PAPERS", SHOW_PAPERS},
    {17, colour::Magenta, "   ADDRESSES    ", SHOW_ADDRESS},
    {22, colour::Red, "    REPORTS     ", REPORT_MENU},
};

// The locals must be listed in the order of the Local enum, whose values are used as their
// indexes, and their widths must match the slots shown below.
ScreenDef mainMenuScreen() {
  ScreenDef def{.rows = 25,
                .cols = 80,
                .hue = attr(colour::Black, colour::LightGrey),
                .locals = {textLocal(32), textLocal(10), textLocal(30), textLocal(30), textLocal(14)},
                .controls = {}};
  auto& c = def.controls;
  // Colour areas; the texts and slots take the colour of the area they start in.
  c.push_back(paint({6, 11, 1, 29}, kWhiteOnBlue));
  c.push_back(paint({7, 11, 5, 30}, kWhiteOnBlue));
  c.push_back(paint({13, 18, 1, 15}, kWhiteOnRed));
  c.push_back(paint({15, 10, 5, 32}, kWhiteOnRed));
  c.push_back(paint({21, 5, 4, 42}, kWhiteOnGreen));
  // Lies inside the green area painted just before, so it has to come later in the list to show.
  // The same holds for the next three.
  c.push_back(paint({22, 11, 1, 2}, kYellowOnGreen));
  c.push_back(paint({22, 40, 1, 6}, kYellowOnGreen));
  c.push_back(paint({23, 40, 1, 5}, kYellowOnGreen));
  c.push_back(paint({23, 14, 1, 23}, attr(colour::Red, colour::Green)));

  // The title block. Box sides leave their inside as the paint areas made it; the
  // buttons' middle rows are blanks in the frame colour, which shows beside the items.
  const Look onBlue{.hue = kWhiteOnBlue};
  c.push_back(text(5, 11, "╔" + times("═", 28) + "╗", onBlue));
  c.push_back(text(6, 10, "╔╝" + leave(28) + "╚╗", onBlue));
  for (int row = 7; row <= 9; ++row) c.push_back(text(row, 10, "║" + leave(30) + "║", onBlue));
  c.push_back(text(10, 10, "╚╗" + leave(28) + "╔╝", onBlue));
  // The gap of 12 covers columns 20 to 31, leaving one untouched cell on either side of the
  // 10-character identification at column 21.
  c.push_back(text(11, 11, "╚" + times("═", 8) + leave(12) + times("═", 8) + "╝", onBlue));
  c.push_back(text(7, 14, "VOR SOFTWARE DEVELOPMENT"));
  c.push_back(text(8, 15, "DOMIRA RECORD SYSTEM"));
  c.push_back(text(9, 20, "VERSION 1.31"));
  c.push_back(stringField(11, 21, Var::local(kIdentification), 10));

  // The "COMPLIMENTS OF:" block.
  c.push_back(text(13, 18, "COMPLIMENTS OF:"));
  c.push_back(text(15, 10, "┌" + times("─", 30) + "┐"));
  for (int row = 16; row <= 18; ++row) c.push_back(text(row, 10, "│" + leave(30) + "│"));
  c.push_back(text(19, 10, "└" + times("─", 30) + "┘"));
  c.push_back(stringField(16, 11, Var::local(kFirstName), 30));
  c.push_back(stringField(17, 11, Var::local(kSecondName), 30));
  // 14 characters from column 19 leave 8 cells free on either side inside the box.
  c.push_back(stringField(18, 19, Var::local(kTelephone), 14));

  // The key hints.
  c.push_back(text(21, 5, "┌" + times("─", 40) + "┐"));
  for (int row = 22; row <= 23; ++row) c.push_back(text(row, 5, "│" + leave(40) + "│"));
  c.push_back(text(24, 5, "└" + times("─", 40) + "┘"));
  c.push_back(text(22, 7, "Use"));
  c.push_back(text(22, 11, "↑↓"));
  c.push_back(text(22, 14, "Arrow Keys to Choose then"));
  c.push_back(text(22, 40, "Enter"));
  c.push_back(text(23, 14, "Escape to Exit Program"));

  // The five buttons with their shadows.
  for (const Button& b : kButtons) {
    const Look frame{.hue = attr(colour::Yellow, b.background)};
    c.push_back(text(b.row, 54, "┌" + times("─", 18) + "┐", frame));
    c.push_back(text(b.row + 1, 54, "│" + std::string(18, ' ') + "│", frame));
    c.push_back(text(b.row + 2, 54, "└" + times("─", 18) + "┘", frame));
    // The frame covers columns 54 to 73, so the shadow stands one column to its right and, in the
    // lower row, starts one column in, at 55.
    c.push_back(text(b.row + 1, 74, "█", Look{.hue = kShadow}));
    c.push_back(text(b.row + 2, 74, "█", Look{.hue = kShadow}));
    c.push_back(text(b.row + 3, 55, times("▀", 20), Look{.hue = kShadow}));
  }

  // Stops count as input fields, so these two are fields 1 and 2 and the menu is field 3. Adding
  // or removing one renumbers the menu.
  c.push_back(stop(18, 33));
  c.push_back(stop(18, 33));
  c.push_back(menu(18, 33, Var::local(kSelection)));
  // The items must follow the menu directly in the list, since an item belongs to the menu before
  // it. Row + 1 is the middle line of the frame.
  for (const Button& b : kButtons) c.push_back(menuItem(b.row + 1, 56, b.item));
  return def;
}

std::string slotText(std::string_view value, int width) {
  // Trailing blanks go first; a blank-padded value would otherwise fill the width and stay at the
  // left. "ABC" in 10 columns gets 4 blanks before and 3 after.
  return centred(field_text::trimRight(value), width);
}

void fillDisplaySlots(ProgramContext& ctx, Screen& s) {
  s.setLocalText(kIdentification, slotText(ctx.slots.identification, 10));
  s.setLocalText(kFirstName, slotText(ctx.slots.firstName, 30));
  s.setLocalText(kSecondName, slotText(ctx.slots.secondName, 30));
  s.setLocalText(kTelephone, slotText(ctx.slots.telephone, 14));
  // Runs after all four values are set, so each slot is displayed with its new text.
  for (int slot : {kIdentification, kFirstName, kSecondName, kTelephone}) s.displayVar(Var::local(slot));
}

}  // namespace

void MAIN(ProgramContext& ctx) {
  // Built on the first call and kept for the later ones.
  static const ScreenDef def = mainMenuScreen();
  Screen s(ctx, def);
  s.hideCursor();
  s.setLocalText(kSelection, "");
  runMenuLoop(
      s,
      [&ctx](int item) {
        // A number outside 1 to 5 calls nothing, which keeps the index item - 1 within the table;
        // the handler returns true either way.
        if (item >= 1 && item <= static_cast<int>(std::size(kButtons))) kButtons[item - 1].procedure(ctx);
        return true;
      },
      [&] { fillDisplaySlots(ctx, s); });
}

}  // namespace domira
