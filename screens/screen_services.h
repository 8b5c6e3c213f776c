// Screen services used outside any screen: the colour setting, blanking an area and
// showing text on the bare screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/cell_screen.h"

namespace domira {

class ProgramContext;

// While a colour is set, everything is drawn in it.
void setColour(ProgramContext& ctx, uint8_t attribute);
void clearColour(ProgramContext& ctx);
// The attribute bare-screen output uses: the colour setting, else light grey on black.
uint8_t currentColour(const ProgramContext& ctx);

// Blanks the area in the current colour and makes it the place the next window opens
// beside.
void blankArea(ProgramContext& ctx, Area area);
// Shows code page 437 text at (row, col) in the current colour.
void showText(ProgramContext& ctx, int row, int col, std::string_view cp437);
// Centres text in `width` columns: cut to the width, then (width + 1 - length) / 2
// blanks before it and blanks after it up to the width.
std::string centred(std::string_view text, int width);

}  // namespace domira
