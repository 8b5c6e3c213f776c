// The cells (and the cursor) under a window, given back when the window closes, however
// it closes.
#pragma once

#include <vector>

#include "pc/cell_screen.h"

namespace domira {

class CoveredCells {
 public:
  CoveredCells(CellScreen& screen, int top, int left, int rows, int cols)
      : screen_(screen), top_(top), left_(left), rows_(rows), cols_(cols), cursor_(screen.cursor) {
    for (int r = top; r < top + rows; ++r)
      for (int c = left; c < left + cols; ++c) cells_.push_back(screen.at(r, c));
  }
  ~CoveredCells() {
    auto cell = cells_.begin();
    for (int r = top_; r < top_ + rows_; ++r)
      for (int c = left_; c < left_ + cols_; ++c) screen_.at(r, c) = *cell++;
    screen_.cursor = cursor_;
  }
  CoveredCells(const CoveredCells&) = delete;
  CoveredCells& operator=(const CoveredCells&) = delete;

 private:
  CellScreen& screen_;
  const int top_, left_, rows_, cols_;
  const Cursor cursor_;
  std::vector<Cell> cells_;
};

}  // namespace domira
