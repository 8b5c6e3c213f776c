#include "reports/report_menu.h"

#include "context/program_context.h"
#include "reports/claim_prompt.h"
#include "reports/print_prompts.h"
#include "screens/menu_loop.h"
#include "screens/screen.h"

namespace domira {
namespace {

constexpr int kSelection = 0;  // the menu's 32-character value

// The prompts of the menu items, in their order; the last item returns.
constexpr void (*kPrompts[])(ProgramContext&) = {GET_READY, GET_READY1, GET_READY2, GET_READY3, GET_READY4};

const ScreenDef& reportMenuScreen() {
  static const ScreenDef def = [] {
    ScreenDef d{.rows = 18,
                .cols = 42,
                .hue = attr(colour::Yellow, colour::Red),
                .fixedRow = 2,
                .fixedCol = 5,
                .locals = {textLocal(32)},
                .controls = {}};
    auto& c = d.controls;
    c.push_back(text(1, 1, "╔" + times("═", 40) + "╗"));
    c.push_back(text(2, 1, "║" + times(" ", 40) + "║"));
    c.push_back(text(2, 16, "Report Menu"));
    c.push_back(text(3, 1, "╟" + times("─", 40) + "╢"));
    // The sides only: the panel painted inside keeps its colours.
    for (int row = 4; row <= 17; ++row) c.push_back(text(row, 1, "║" + leave(40) + "║"));
    c.push_back(text(18, 1, "╚" + times("═", 40) + "╝"));
    c.push_back(paint({4, 5, 13, 34}, attr(colour::Black, colour::LightGrey)));
    c.push_back(stop(2, 27));  // field 1
    c.push_back(stop(2, 27));  // field 2
    c.push_back(menu(5, 11, Var::local(kSelection)));  // field 3
    c.push_back(menuItem(5, 11, "Print Home Inventory"));
    c.push_back(menuItem(7, 9, "Print Valuables Inventory"));
    c.push_back(menuItem(9, 6, "Print Important Papers Inventory"));
    c.push_back(menuItem(11, 13, "Print Address List"));
    c.push_back(menuItem(13, 12, "Print Mailing Labels"));
    c.push_back(menuItem(15, 12, "Return to Main Menu"));
    return d;
  }();
  return def;
}

}  // namespace

void REPORT_MENU(ProgramContext& ctx) {
  Screen s(ctx, reportMenuScreen());
  s.hideCursor();
  s.setLocalText(kSelection, "");
  runMenuLoop(
      s,
      [&ctx, &s](int item) {
        if (item == 0 && s.lastKey() == kClaimReportKey) GET_CLAIM(ctx);
        if (item >= 1 && item <= static_cast<int>(std::size(kPrompts))) kPrompts[item - 1](ctx);
        return item != static_cast<int>(std::size(kPrompts)) + 1;  // the last item returns
      },
      // The claim report, which is no item of the menu.
      [&s] { s.alert(kClaimReportKey); });
}

}  // namespace domira
