// What the screen services remember between screens: the position of the field last
// edited, shown or cleared (where the next window opens) and the colour setting. Each
// open Screen keeps what its own window covers.
#pragma once

#include <cstdint>
#include <functional>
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

  // Fields that ACCEPT has completed since the last key was read. Past a limit the
  // screens are going round without the user (a bug): the hook runs (tests make it
  // fail), then the machine waits for a key, so the user is never locked out.
  uint64_t keysRead = 0;
  int fieldsWithoutKey = 0;
  std::function<void()> onKeylessLoop;
};

}  // namespace domira
