// What the console asks of a terminal when it takes it over and what it undoes when it
// gives it back, chosen by the terminal's type ($TERM).
#pragma once

#include <string>
#include <string_view>

#include "pc/ansi_renderer.h"

namespace domira {

struct TerminalModes {
  std::string enter;  // alternate screen, no autowrap, hidden cursor, modified-key reports
  std::string leave;  // the exact reverse
  RenderStyle style;
};

TerminalModes terminalModesFor(std::string_view term);

}  // namespace domira
