/*
 * Drawing helpers that work directly on the context's screen, with one optional colour setting
 * shared by blanking and text output.
 */
#include "screens/screen_services.h"

#include <string>

#include "context/program_context.h"

namespace domira {

void setColour(ProgramContext& ctx, uint8_t attribute) { ctx.screens.colourSetting = attribute; }
void clearColour(ProgramContext& ctx) { ctx.screens.colourSetting.reset(); }

uint8_t currentColour(const ProgramContext& ctx) {
  return ctx.screens.colourSetting.value_or(attr(colour::LightGrey, colour::Black));
}

void blankArea(ProgramContext& ctx, Area area) {
  ctx.screen.fill(area, Cell{' ', currentColour(ctx)});
  // Kept even though no field is involved: window placement reads this position.
  ctx.screens.lastField = {area.row, area.col, area.cols};
}

void showText(ProgramContext& ctx, int row, int col, std::string_view cp437) {
  ctx.screen.put(row, col, cp437, currentColour(ctx));
}

std::string centred(std::string_view text, int width) {
  std::string t(text.substr(0, static_cast<size_t>(width)));
  // An odd spare blank goes in front: 5 characters in 10 columns get 3 before and 2 after.
  const int lead = (width + 1 - static_cast<int>(t.size())) / 2;
  std::string out(static_cast<size_t>(lead), ' ');
  out += t;
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

}  // namespace domira
