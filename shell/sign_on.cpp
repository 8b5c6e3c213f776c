/*
 * Describes the sign-on window as a list of controls and hands it to the menu loop. The paint
 * areas come first in the list, then the frame, the logo and the texts that lie over them, and
 * last the menu with its one item. Choosing that item, number 1, opens the main menu from inside
 * the loop's callback, so MAIN returns here before SIGN_ON can end.
 */
#include "shell/sign_on.h"

#include "context/program_context.h"
#include "screens/menu_loop.h"
#include "screens/screen.h"
#include "shell/main_menu.h"

namespace domira {

namespace {

constexpr int kSelection = 0;  // the menu's 32-character selection

constexpr uint8_t kWhiteOnBlue = attr(colour::White, colour::Blue);

// The maker's logo, 41 cells wide, between the sides of the logo box.
constexpr const char* kLogo[6] = {
    "    ╥       ╥  ╔═══════╗  ╔══════╗       ",
    "    ║       ║  ║       ║  ║      ║       ",
    "    ╚╗     ╔╝  ║       ║  ╠═══╦══╝       ",
    "     ╚╗   ╔╝   ║       ║  ║   ╚╗         ",
    "      ╚╗ ╔╝    ║       ║  ║    ╚╗        ",
    "       ╚═╝     ╚═══════╝  ╨     ╨        ",
};

ScreenDef signOnScreen() {
  ScreenDef def{.rows = 20,
                .cols = 53,
                .hue = kWhiteOnBlue,
                .saveWholeScreen = true,
                .locals = {textLocal(32)},
                .controls = {}};
  auto& c = def.controls;
  c.push_back(paint({4, 5, 8, 45}, attr(colour::White, colour::Cyan)));  // the logo panel
  c.push_back(paint({5, 50, 8, 1}, attr(colour::Black, colour::Black)));  // its shadow
  // Together with the strip above this makes one L-shaped shadow: column 50 on rows 5 to 12, and
  // row 12 from column 6 to 50. The panel covers rows 4 to 11 and columns 5 to 49, so the shadow
  // lies one cell to the right and one below.
  c.push_back(paint({12, 6, 1, 45}, attr(colour::Black, colour::Black)));
  c.push_back(text(1, 1, times("█", 53)));
  // The sides leave the inside as the window hue and the paint areas made it.
  for (int row = 2; row <= 19; ++row) c.push_back(text(row, 1, "█" + leave(51) + "█"));
  c.push_back(text(20, 1, times("█", 53)));
  c.push_back(text(4, 6, "┌" + times("─", 41) + "┐"));
  for (int line = 0; line < 6; ++line) c.push_back(text(5 + line, 6, std::string("│") + kLogo[line] + "│"));
  c.push_back(text(11, 6, "└" + times("─", 41) + "┘"));
  c.push_back(text(14, 14, "(C) VOR SOFTWARE DEVELOPMENT"));
  c.push_back(text(16, 5, "HOUSEHOLD RECORDS FOR THE HOME - VERSION 1.31"));
  c.push_back(text(19, 19, "PRESS ESC TO EXIT", Look{.hue = attr(colour::LightCyan, colour::Blue)}));
  c.push_back(stop(19, 36));
  c.push_back(stop(19, 36));
  c.push_back(menu(19, 36, Var::local(kSelection)));
  const uint8_t blinkingYellow = attr(colour::Yellow, colour::Blue, true);
  c.push_back(menuItem(18, 16, "PRESS ENTER TO CONTINUE", blinkingYellow, Look{.hue = blinkingYellow}));
  return def;
}

}  // namespace

void SIGN_ON(ProgramContext& ctx) {
  // Built on the first call and shared by later ones; the selection belongs to the Screen, which
  // is new each time.
  static const ScreenDef def = signOnScreen();
  Screen s(ctx, def);
  s.hideCursor();
  s.setLocalText(kSelection, "");
  runMenuLoop(s, [&ctx](int item) {
    if (item == 1) MAIN(ctx);
    return true;
  });
}

}  // namespace domira
