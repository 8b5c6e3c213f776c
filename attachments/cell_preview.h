// A photo drawn in the cells of the text screen, for any terminal: chafa picks for each
// cell one of the block characters code page 437 has and two of its colours (16 for the
// character, 8 behind it), at the cells' own aspect of one wide to two high.
#pragma once

#include <cstdint>
#include <vector>

#include "attachments/picture.h"

namespace domira {

struct CellPicture {
  int cols = 0, rows = 0;
  std::vector<uint8_t> chars;       // code page 437, rows * cols, row by row
  std::vector<uint8_t> attributes;  // the screen's colour attributes, the same way
};

// The picture at the largest size that fits in `cols` x `rows` cells keeping its aspect.
CellPicture cellPreview(const Pixels& pixels, int cols, int rows);

}  // namespace domira
