// The frames of the update forms: the register forms' double box with a divider under
// the title row, the lookup forms' single box. The forms add their own texts and fields.
#pragma once

#include <cstdint>

#include "screens/screen_def.h"

namespace domira {

// Rows x cols: "╔═╗" on row 1, "╟─╢" on row 3, "╚═╝" on the last row, "║" sides.
void addDoubleFormFrame(ScreenDef& def, Look look = {});
// Rows x cols: "┌─┐", "│" sides, "└─┘".
void addSingleFormFrame(ScreenDef& def, Look look = {});

}  // namespace domira
