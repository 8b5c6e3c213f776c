// What the screen services remember between screens: the position of the field last
// edited, shown or cleared (where the next window opens) and the colour setting. Each
// open Screen keeps what its own window covers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/cell_screen.h"

namespace domira {

struct FieldPlace {
  int row = 1;
  int col = 1;
  int width = 80;
};

struct ScreenState {
  FieldPlace lastField;
  std::optional<uint8_t> colourSetting;  // while set, every output is drawn in it
};

}  // namespace domira
